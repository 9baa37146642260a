// The input layer: lines cut from what was read, the poll, and the handling of
// lines that arrive during a search.
#include "driver/input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/game.h"
#include "driver/commands.h"
#include "support/engine.h"

namespace {

// Puts a pipe in place of standard input for one test.
class PipedInput : public testing::Test {
 protected:
  // Descriptor 0 itself is replaced by the read end of a pipe, so input code that reads standard
  // input gets exactly what a test sends. The saved duplicate is what TearDown puts back.
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    saved_stdin = dup(0);
    ASSERT_GE(saved_stdin, 0);
    ASSERT_EQ(dup2(ends[0], 0), 0);
    // Descriptor 0 now holds the read end, so this extra copy can go. The write end must stay in
    // one place, because the reader sees end of file when the last writer closes.
    close(ends[0]);
    writer = ends[1];
    SetInputStream(stdin, kFromStandardInput);
    ClearInputBuffer();
    standard_input_ended = 0;
    search_input_status = 0;
    modes.xboard_mode = 1;
    modes.batch_mode = 0;
    modes.analyze_mode = 0;
    shared->abort_search = 0;
    shared->time_abort = 0;
    shared->thinking = 0;
    shared->pondering = 0;
    shared->puzzling = 0;
    saved_mask = shared->display_mask;
    shared->display_mask = 0;  // keep the echoes off the test's output
  }
  // The buffer, the flags and descriptor 0 outlive a test, so they are put back here for the tests
  // that run later in the same process.
  void TearDown() override {
    if (writer >= 0) close(writer);
    dup2(saved_stdin, 0);
    close(saved_stdin);
    ClearInputBuffer();
    standard_input_ended = 0;
    search_input_status = 0;
    modes.xboard_mode = 0;
    modes.new_game_pending = 0;
    shared->abort_search = 0;
    shared->time_abort = 0;
    shared->thinking = 0;
    shared->pondering = 0;
    shared->puzzling = 0;
    shared->display_mask = saved_mask;
  }
  // The write happens before anything reads, so the text must fit in the pipe's own buffer or the
  // test would block. The longest text here is 5606 bytes.
  void Send(const std::string& text) {
    ASSERT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size()));
  }
  // The -1 tells TearDown that the descriptor is gone. Closing the old number twice could hit an
  // unrelated file that had since been given it.
  void CloseWriter() {
    close(writer);
    writer = -1;
  }
  // Waits for a line, so a test must have sent a complete one or closed the writer before calling.
  // An empty line comes back as "" and the end as "<end>", which keeps the two apart.
  std::string Take() {
    char line[kInputLineSize];
    int result = TakeInputLine(1, line);
    return result > 0 ? std::string(line) : "<end>";
  }
  int writer = -1, saved_stdin = -1, saved_mask = 0;
};

TEST_F(PipedInput, LinesOfOneReadComeOneByOne) {
  Send("sd 3\r\ne4\n\nlast");
  CloseWriter();
  EXPECT_EQ(Take(), "sd 3 ");  // a carriage return becomes a blank
  EXPECT_EQ(Take(), "e4");
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Take(), "last");  // an unfinished last line is still a line
  EXPECT_EQ(Take(), "<end>");
  EXPECT_TRUE(standard_input_ended);
}

TEST_F(PipedInput, OverlongLinesAreCutAndNothingElseIsLost) {
  std::string line(5000, 'x');
  Send(line + "\nnext\n" + std::string(600, 'y'));
  CloseWriter();
  EXPECT_EQ(Take(), std::string(kInputLineSize - 1, 'x'));
  EXPECT_EQ(Take(), "next");
  // The 600 bytes have no newline, so the cut applies to an unfinished last line too. The "<end>"
  // that follows shows that the excess is not handed out as a second line.
  EXPECT_EQ(Take(), std::string(kInputLineSize - 1, 'y'));
  EXPECT_EQ(Take(), "<end>");
}

TEST_F(PipedInput, ZeroBytesBecomeBlanks) {
  // The length 4 is given because a string built from the literal alone would stop at the zero
  // byte.
  Send(std::string("a\0b\n", 4));
  EXPECT_EQ(Take(), "a b");
}

TEST_F(PipedInput, TakingWithoutWaiting) {
  char line[kInputLineSize];
  EXPECT_EQ(TakeInputLine(0, line), 0);
  Send("par");
  // The three bytes must stay buffered after this refusal, since the next Send completes them to
  // "partial".
  EXPECT_EQ(TakeInputLine(0, line), 0);  // no complete line yet
  Send("tial\n");
  EXPECT_EQ(TakeInputLine(0, line), 1);
  EXPECT_STREQ(line, "partial");
}

TEST_F(PipedInput, ThePollFollowsTheMode) {
  EXPECT_EQ(IsInputPending(), 0);
  Send("x\n");
  EXPECT_NE(IsInputPending(), 0);
  modes.batch_mode = 1;
  EXPECT_EQ(IsInputPending(), 0);
  modes.batch_mode = 0;
  EXPECT_EQ(InputCanBePolled(), 1);
  // At a console, input that is not a terminal is never polled.
  modes.xboard_mode = 0;
  EXPECT_EQ(IsInputPending(), 0);
  EXPECT_EQ(InputCanBePolled(), 0);
  modes.xboard_mode = 1;
  modes.batch_mode = 1;
  EXPECT_EQ(InputCanBePolled(), 0);
  modes.batch_mode = 0;
}

TEST_F(PipedInput, AFileEndsBackAtStandardInput) {
  std::string name = testing::TempDir() + "ostrak_input_" + std::to_string(getpid());
  FILE* file = std::fopen(name.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("first\nsecond\n", file);
  std::fclose(file);
  SetInputStream(std::fopen(name.c_str(), "r"), kFromInputFile);
  EXPECT_EQ(input_stream_source, kFromInputFile);
  // A file is always ready: the search's poll sees its lines.
  EXPECT_NE(IsInputPending(), 0);
  // Sent while the file is still being read, to show that the pipe's line waits until the file has
  // ended.
  Send("typed\n");
  EXPECT_EQ(Take(), "first");
  EXPECT_EQ(Take(), "second");
  // The end of the file is reported once, and the stream is switched back to standard input by
  // then, so the next call reads the pipe.
  EXPECT_EQ(Take(), "<end>");
  EXPECT_EQ(input_stream, stdin);
  EXPECT_EQ(input_stream_source, kFromStandardInput);
  EXPECT_EQ(Take(), "typed");
  std::remove(name.c_str());
}

TEST_F(PipedInput, MoveNowWhileThinking) {
  shared->thinking = 1;
  Send("?\n");
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->abort_search, 1);
  EXPECT_EQ(shared->time_abort, 1);
}

TEST_F(PipedInput, MoveNowWhilePonderingIsIgnored) {
  shared->pondering = 1;
  Send("?\n");
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->abort_search, 0);
  // The status stays 0 because the line was dealt with on the spot. A line that has to wait for
  // the search to stop gives 2.
  EXPECT_EQ(search_input_status, 0);
}

TEST_F(PipedInput, TwoLinesInOneCall) {
  shared->thinking = 1;
  int saved = shared->move_number;
  // One read delivers both lines, so the handler must go on to the second after running the first.
  // Otherwise "?" would sit in the buffer where a poll of the descriptor could not see it.
  Send("mn 7\n?\n");
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->move_number, 7);
  EXPECT_EQ(shared->abort_search, 1);
  shared->move_number = saved;
}

TEST_F(PipedInput, BusyCommandsWhileThinking) {
  shared->thinking = 1;
  modes.post = 0;
  // "post" runs at once, "undo" is refused, and the search goes on.
  Send("post\nundo\n");
  shared->display_mask = 0xcff;
  // Capturing redirects the output descriptor, so text still buffered in stdout has to be flushed
  // on both sides of the capture to land in the right place.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  HandleInputWhileSearching(1);
  std::fflush(stdout);
  std::string shown = testing::internal::GetCapturedStdout();
  shared->display_mask = 0;
  EXPECT_EQ(modes.post, 1);
  modes.post = 0;
  EXPECT_EQ(shared->abort_search, 0);
  EXPECT_NE(shown.find("undo\ncommand not legal now.\n"), std::string::npos) << shown;
  // "new" marks the new game and stops the search; its line stays.
  Send("new\n");
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->abort_search, 1);
  EXPECT_EQ(search_input_status, 2);
  EXPECT_EQ(modes.new_game_pending, 1);
  EXPECT_STREQ(input_line, "new");
}

TEST_F(PipedInput, BusyCommandsStopAPonderSearch) {
  shared->pondering = 1;
  Send("undo\n");
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->abort_search, 1);
  EXPECT_EQ(search_input_status, 2);
  // The same "undo" is refused while the engine thinks on its own move. Here it ends the search
  // and stays in input_line to be run afterwards.
  EXPECT_STREQ(input_line, "undo");
}

TEST_F(PipedInput, ThePuzzleSearchStopsWithoutReading) {
  shared->puzzling = 1;
  Send("e4\n");
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->abort_search, 1);
  EXPECT_EQ(Take(), "e4");
}

TEST_F(PipedInput, TheEndOfInputStopsAPonderSearch) {
  shared->pondering = 1;
  CloseWriter();
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->abort_search, 1);
  EXPECT_EQ(search_input_status, 2);
}

TEST_F(PipedInput, ASearchStartedAfterTheEndStopsToo) {
  CloseWriter();
  EXPECT_EQ(Take(), "<end>");
  shared->pondering = 1;
  // Take has already consumed the end, yet the poll must still answer nonzero, or a ponder search
  // begun now would never be told to stop.
  EXPECT_NE(IsInputPending(), 0);
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->abort_search, 1);
  EXPECT_EQ(search_input_status, 2);
}

TEST_F(PipedInput, TheEndOfInputLetsTheEnginesOwnSearchFinish) {
  shared->thinking = 1;
  CloseWriter();
  HandleInputWhileSearching(1);
  EXPECT_EQ(shared->abort_search, 0);
  // A pipe at its end always counts as readable, so the poll must stop reporting it once the end
  // is known, or the search would be called back for nothing.
  EXPECT_EQ(IsInputPending(), 0);
}

}  // namespace
