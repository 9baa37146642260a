/*
 * Checks the exact text of console and log output and of the formatters. Printing tests wrap their
 * calls in an OutputCapture: Start redirects descriptor 1 and log_file, the test then sets the
 * shared mask and time fields and compares what arrived, and Finish puts everything back.
 * Formatter tests walk tables of input and expected text, and the board diagram goes to a
 * temporary file of its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/records.h"
#include "position/position.h"

namespace {

// Reads with pread, which leaves the file offset alone. Descriptor 1 shares that offset with the
// screen file after dup2, so seeking back to read would move the place where the next output
// lands. An error ends the loop like the end of the file.
std::string ReadWhole(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t got;
  off_t at = 0;
  while ((got = pread(fd, chunk, sizeof chunk, at)) > 0) {
    text.append(chunk, got);
    at += got;
  }
  return text;
}

// Standard output and the log each go to a temporary file. The files are read
// through their descriptors, without flushing the streams, so whatever the
// code under test left in a stream buffer is not seen.
struct OutputCapture {
  // No destructor undoes a Start, so each one needs its Finish. The tests check with EXPECT in
  // between, because a failing ASSERT would return early and leave the output redirected.
  int saved_stdout = -1;
  FILE* screen = nullptr;
  FILE* saved_log = nullptr;
  int saved_mask = 0, saved_limit = 0, saved_clock = 0;
  void Start(bool with_log) {
    // Text printed earlier must leave the buffer while descriptor 1 still leads to the real
    // output, or it would be captured too.
    std::fflush(stdout);
    screen = std::tmpfile();
    saved_stdout = dup(1);
    dup2(fileno(screen), 1);
    saved_log = log_file;
    log_file = with_log ? std::tmpfile() : nullptr;
    // Saved here, so a test must call Start before it changes these fields.
    saved_mask = shared->display_mask;
    saved_limit = shared->time_limit;
    saved_clock = shared->engine_clock;
  }
  std::string Screen() const { return ReadWhole(fileno(screen)); }
  std::string Log() const { return log_file ? ReadWhole(fileno(log_file)) : ""; }
  void Finish() {
    // Leftover buffered text drains into the temporary file before descriptor 1 leads back to the
    // real output.
    std::fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    std::fclose(screen);
    if (log_file) std::fclose(log_file);
    log_file = saved_log;
    shared->display_mask = saved_mask;
    shared->time_limit = saved_limit;
    shared->engine_clock = saved_clock;
  }
};

TEST(PrintMasked, ShowsByClassAndLogsAsTheClockAllows) {
  // A line is shown when class and mask share a bit: 128 is 0x80, which is in 0xcff but not in
  // 0xc7f. The log drops it only with a limit below 100 and a clock of at most 6000, and class
  // 4095 is logged even then.
  struct Case {
    int message_class, mask, time_limit, engine_clock;
    bool shown, logged;
  } cases[] = {
      {128, 0xcff, 100, 180000, true, true},
      {128, 0xc7f, 100, 180000, false, true},  // hidden, still logged
      {6, 0x004, 100, 180000, true, true},     // either bit of a combined class
      {1, 0xf40, 100, 180000, false, true},
      {4095, 0x400, 100, 180000, true, true},
      {4095, 0, 100, 180000, false, true},
      {128, 0xcff, 99, 6000, true, false},  // short search, clock nearly spent
      {4095, 0xcff, 99, 6000, true, true},  // except for class 4095
      {128, 0xc7f, 99, 6000, false, false},
      {128, 0xcff, 100, 6000, true, true},
      {128, 0xcff, 99, 6001, true, true},
      {128, 0xcff, -5, -300, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.message_class << " mask " << c.mask
                                    << " limit " << c.time_limit << " clock " << c.engine_clock);
    OutputCapture capture;
    capture.Start(true);
    shared->display_mask = c.mask;
    shared->time_limit = c.time_limit;
    shared->engine_clock = c.engine_clock;
    PrintMasked(c.message_class, "%s(%d): %s 100%%\n", "White", 12, "Nf3");
    const std::string expected = "White(12): Nf3 100%\n";
    EXPECT_EQ(capture.Screen(), c.shown ? expected : "");
    EXPECT_EQ(capture.Log(), c.logged ? expected : "");
    capture.Finish();
  }
}

TEST(PrintMasked, WithoutLogOnlyPrintsAndArgumentTextIsNotAFormat) {
  OutputCapture capture;
  capture.Start(false);
  shared->display_mask = 0xcff;
  // The argument itself holds conversion marks. If the finished text served as a format again, %n
  // would write through a pointer that was never passed.
  PrintMasked(kAlwaysShown, "Illegal move: %s\n", "%s%n%d");
  PrintMasked(kGeneralClass, "%s", "");
  EXPECT_EQ(capture.Screen(), "Illegal move: %s%n%d\n");
  capture.Finish();
}

TEST(PrintMasked, ManyArgumentsReachScreenAndLogAlike) {
  OutputCapture capture;
  capture.Start(true);
  shared->display_mask = 0xcff;
  shared->time_limit = 1000;
  // Larger than 2^32, so a value cut to 32 bits would show.
  uint64_t nodes = 12345678901234ull;
  PrintMasked(kGeneralClass, "%d %s %.2f %llu %c %d %d %d %s\n", 1, "two", 3.25,
              static_cast<unsigned long long>(nodes), 'x', 6, 7, 8, "nine");
  const std::string expected = "1 two 3.25 12345678901234 x 6 7 8 nine\n";
  EXPECT_EQ(capture.Screen(), expected);
  EXPECT_EQ(capture.Log(), expected);
  capture.Finish();
}

TEST(PrintMoveFields, PrintsEveryFieldAlways) {
  OutputCapture capture;
  capture.Start(true);
  // By the bounds of the first test, limit 50 and clock 100 keep classes other than 4095 out of
  // the log, so a line of a lesser class would be missing there.
  shared->display_mask = 0x400;
  shared->time_limit = 50;
  shared->engine_clock = 100;
  PrintMoveFields("bad move", PackMove(52, 60, kPawn, kRook, kQueen));
  const std::string expected = "bad move  piece=1, from=52, to=60, captured=6, promote=7\n";
  EXPECT_EQ(capture.Screen(), expected);
  EXPECT_EQ(capture.Log(), expected);
  capture.Finish();
}

TEST(FormatScore, PaddedAndCompactTexts) {
  // With wtm 0 the sign flips: 150 gives -1.50. Scores from 32468 are mates in (32768 - score) / 2
  // moves, rounded down: 32760 gives 8 / 2, Mat04, while 32467 is still 324.67.
  struct Case {
    int score, wtm;
    const char* padded;
    const char* compact;
  } cases[] = {
      {0, 1, "   0.00", "+0.00"},         {0, 0, "   0.00", "+0.00"},
      {150, 1, "   1.50", "+1.50"},       {-32, 1, "  -0.32", "-0.32"},
      {150, 0, "  -1.50", "-1.50"},       {32467, 1, " 324.67", "+324.67"},
      {32760, 1, "  Mat04", "Mat04"},     {32767, 1, "  Mat00", "Mat00"},
      {32766, 1, "   Mate", "Mate"},      {32766, 0, "  -Mate", "-Mate"},
      {-32763, 1, " -Mat02", "-Mat02"},   {-32763, 0, "  Mat02", "Mat02"},
      {32760, 0, " -Mat04", "-Mat04"},    {-32767, 1, "  -Mate", "-Mate"},
      {-32767, 0, "   Mate", "Mate"},     {32468, 1, "  Mat150", "Mat150"},
      {40000, 1, " +infnty", "+infnty"},  {40000, 0, " -infnty", "-infnty"},
      {-40000, 1, " -infnty", "-infnty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score << " wtm " << c.wtm);
    EXPECT_STREQ(FormatScorePadded(c.score, c.wtm), c.padded);
    EXPECT_STREQ(FormatScoreCompact(c.score, c.wtm), c.compact);
  }
}

TEST(FormatCount, PaddedInBothUnitsAndCompact) {
  // A larger unit is taken only when the count fills it exactly: 1048576 + 524288 is one and a
  // half binary M, so it prints as 1536K. The last two rows exceed 32 bits.
  struct Padded {
    uint64_t count;
    int binary;
    const char* text;
  } padded[] = {
      {1023, 1, " 1023"},
      {1024, 1, "   1K"},
      {3 * 1048576, 1, "   3M"},
      {1048576 + 524288, 1, "1536K"},
      {999, 0, "  999"},
      {1000, 0, "   1K"},
      {2000000, 0, "   2M"},
      {2500000, 0, "2500K"},
      {0, 0, "    0"},
      {5000000000ull, 0, "5000M"},
      {8589934592ull, 1, "8192M"},
  };
  for (const Padded& c : padded) {
    SCOPED_TRACE(testing::Message() << c.count << " binary " << c.binary);
    EXPECT_STREQ(FormatCountPadded(c.count, c.binary), c.text);
  }
  // Digits are cut, not rounded: 999999 stays 999K. Millions carry one decimal.
  struct Compact {
    uint64_t count;
    const char* text;
  } compact[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1K"},
      {999999, "999K"},
      {1500000, "1.5M"},
      {1000000, "1.0M"},
      {5000000000ull, "5000.0M"},
  };
  for (const Compact& c : compact) {
    SCOPED_TRACE(c.count);
    EXPECT_STREQ(FormatCountCompact(c.count), c.text);
  }
}

TEST(FormatClock, SecondsBelowAMinuteMinutesFromIt) {
  // From 6000 up the text is minutes and whole seconds: 6150 is 61.5 seconds and gives 1:01.
  // Negative times keep the seconds form whatever their size, so -9000 is -90.00. There is no hour
  // field, hence 60:00.
  struct Case {
    int centiseconds;
    const char* padded;
    const char* compact;
  } cases[] = {
      {0, "  0.00", "0.00"},       {5999, " 59.99", "59.99"}, {6000, "  1:00", "1:00"},
      {360000, " 60:00", "60:00"}, {6150, "  1:01", "1:01"},  {-150, " -1.50", "-1.50"},
      {-9000, "-90.00", "-90.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centiseconds);
    EXPECT_STREQ(FormatClockPadded(c.centiseconds), c.padded);
    EXPECT_STREQ(FormatClockCompact(c.centiseconds), c.compact);
  }
}

TEST(Formatters, ResultTextsArePerThread) {
  // Both pointers are held while another thread calls the same two formatters. A buffer shared
  // between threads would then read -0.32 and 999 in the checks after the join.
  const char* mine = FormatScoreCompact(150, 1);
  const char* count = FormatCountCompact(1000);
  std::thread other([] {
    EXPECT_STREQ(FormatScoreCompact(-32, 1), "-0.32");
    EXPECT_STREQ(FormatCountCompact(999), "999");
  });
  other.join();
  EXPECT_STREQ(mine, "+1.50");
  EXPECT_STREQ(count, "1K");
}

TEST(PrintBoardDiagram, InitialPosition) {
  Position position;
  std::memset(&position, 0, sizeof position);
  const int back[8] = {kRook, kKnight, kBishop, kQueen, kKing, kBishop, kKnight, kRook};
  // Squares count from a1 = 0 along the rank, so 8 + file is the second rank and 56 + file the
  // eighth. White men are positive, Black men negative.
  for (int file = 0; file < 8; file++) {
    position.board[file] = static_cast<int8_t>(back[file]);
    position.board[8 + file] = kPawn;
    position.board[48 + file] = -kPawn;
    position.board[56 + file] = static_cast<int8_t>(-back[file]);
  }
  FILE* out = std::tmpfile();
  PrintBoardDiagram(out, &position);
  std::fflush(out);
  const std::string rule = "       +---+---+---+---+---+---+---+---+\n";
  // Rank 8 comes first. Black men stand in angle brackets, White men between dashes, and a dot
  // marks an empty dark square such as a5.
  const std::string expected = "\n" + rule +  //
                               "    8  |<R>|<N>|<B>|<Q>|<K>|<B>|<N>|<R>|\n" + rule +
                               "    7  |<P>|<P>|<P>|<P>|<P>|<P>|<P>|<P>|\n" + rule +
                               "    6  |   | . |   | . |   | . |   | . |\n" + rule +
                               "    5  | . |   | . |   | . |   | . |   |\n" + rule +
                               "    4  |   | . |   | . |   | . |   | . |\n" + rule +
                               "    3  | . |   | . |   | . |   | . |   |\n" + rule +
                               "    2  |-P-|-P-|-P-|-P-|-P-|-P-|-P-|-P-|\n" + rule +
                               "    1  |-R-|-N-|-B-|-Q-|-K-|-B-|-N-|-R-|\n" + rule +
                               "         a   b   c   d   e   f   g   h\n\n";
  EXPECT_EQ(ReadWhole(fileno(out)), expected);
  std::fclose(out);
}

TEST(PrintBitboardPair, SquaresSideBySide) {
  OutputCapture capture;
  capture.Start(false);
  // a1 (bit 63) and h8 (bit 0) on the left, e4 on the right.
  PrintBitboardPair((uint64_t(1) << 63) | 1, uint64_t(1) << (63 - 28));
  // Standard output now leads to a file and may be buffered, so the text has to be flushed before
  // Screen can see it.
  std::fflush(stdout);
  std::string text = capture.Screen();
  capture.Finish();
  // Square s is bit 63 - s, and each label is the first square of its row: e4 is 24 + 4 = 28, the
  // fifth mark in row 24.
  const std::string expected =
      "  56 - - - - - - - X      56 - - - - - - - - \n"
      "  48 - - - - - - - -      48 - - - - - - - - \n"
      "  40 - - - - - - - -      40 - - - - - - - - \n"
      "  32 - - - - - - - -      32 - - - - - - - - \n"
      "  24 - - - - - - - -      24 - - - - X - - - \n"
      "  16 - - - - - - - -      16 - - - - - - - - \n"
      "   8 - - - - - - - -       8 - - - - - - - - \n"
      "   0 X - - - - - - -       0 - - - - - - - - \n";
  EXPECT_EQ(text, expected);
}

}  // namespace
