// The numbering of the log files, the records of the game-history file and
// the time-used text of the main loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/text.h"
#include "driver/game.h"
#include "evaluation/terms.h"
#include "position/position.h"
#include "search/threads.h"
#include "support/engine.h"

namespace {

// Checks helpers of the game loop on real files and on the shared state. The two fixtures save a
// global, log_path or history_file, point it at something temporary and restore it, so the tests
// do not touch the files of a real game. The history tests write records by move number and side,
// then read them back or replay them onto the root block. Plain tests cover the time text, the
// limits of file names and the split blocks of a thread.
class LogNumbers : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    directory = testing::TempDir() + "ostrak_logs_" + std::to_string(getpid());
    std::string command = "rm -rf " + directory + " && mkdir -p " + directory;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::strcpy(saved_path, log_path);
    ASSERT_TRUE(CopyText(log_path, sizeof log_path, directory.c_str()));
    // Zero makes the next FindFreeLogNumber look at the directory; with another value it would
    // just count on.
    next_log_number = 0;
  }
  void TearDown() override {
    std::strcpy(log_path, saved_path);
    next_log_number = 0;
    std::string command = "rm -rf " + directory;
    std::system(command.c_str());
  }
  void CreateLog(int n) {
    char name[256];
    std::snprintf(name, sizeof name, "%s/log.%03d", directory.c_str(), n);
    FILE* file = std::fopen(name, "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  std::string directory;
  char saved_path[128];
};

// Logs 1, 2, 3 and 5 exist, so the first call finds 4. Later calls only add one to the number kept
// in next_log_number, which is why 5 is returned although its file exists.
TEST_F(LogNumbers, TheFirstFreeNumberThenTheNextWithoutLooking) {
  for (int n = 1; n <= 3; n++) CreateLog(n);
  CreateLog(5);
  EXPECT_EQ(FindFreeLogNumber(), 4);
  EXPECT_EQ(FindFreeLogNumber(), 5);  // taken, but not looked at
  EXPECT_EQ(FindFreeLogNumber(), 6);
}

// The search ends at 300 whether or not that number is free, and the count then goes on to 301.
TEST_F(LogNumbers, AllNumbersTakenGives300) {
  for (int n = 1; n <= 300; n++) CreateLog(n);
  EXPECT_EQ(FindFreeLogNumber(), 300);
  EXPECT_EQ(FindFreeLogNumber(), 301);
}

// The switch is at 6000 centiseconds. Minutes drop the rest of the second: 6099 is 60.99 seconds
// and gives 1:00, 61234 is 612.34 seconds and gives 10:12. Texts are padded to six characters, and
// 1000:00 grows past that.
TEST(TimeUsed, SecondsBelowAMinuteThenMinutes) {
  const struct {
    int centiseconds;
    const char* text;
  } cases[] = {{0, "  0.00"},    {5999, " 59.99"},  {6000, "  1:00"},
               {6099, "  1:00"}, {61234, " 10:12"}, {6000000, "1000:00"}};
  for (const auto& c : cases)
    EXPECT_STREQ(FormatTimeUsed(c.centiseconds), c.text) << c.centiseconds;
}

// The two helpers fail differently: BuildFileName leaves an empty string, while CopyText keeps the
// part that fits, here 15 characters and the terminator.
TEST(FileNames, TooLongNamesAreRefused) {
  char buffer[16];
  EXPECT_TRUE(BuildFileName(buffer, sizeof buffer, "dir", "book.bin"));
  EXPECT_STREQ(buffer, "dir/book.bin");
  EXPECT_FALSE(BuildFileName(buffer, sizeof buffer, "a-long-directory", "book.bin"));
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(CopyText(buffer, sizeof buffer, "a text of more than fifteen"));
  EXPECT_EQ(std::strlen(buffer), 15u);
  // The longest directory setting still makes a file name.
  std::string directory(127, 'd');
  char name[kFileNameSize];
  // The name takes 127 + 1 + 12 = 140 characters and a terminator, so kFileNameSize must be at
  // least 141.
  EXPECT_TRUE(BuildFileName(name, sizeof name, directory.c_str(), "position.lrn"));
}

class HistoryFile : public testing::Test {
 protected:
  void SetUp() override {
    saved_file = history_file;
    history_file = std::tmpfile();
    ASSERT_NE(history_file, nullptr);
    game.wtm = 1;
    shared->move_number = 1;
    game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
  }
  void TearDown() override {
    std::fclose(history_file);
    history_file = saved_file;
    game.wtm = 1;
    shared->move_number = 1;
    SetInitialPosition(&shared->block[0]->ply_state[0]);
  }
  // Reads the file from its start and leaves the position at the end. Record writes may still
  // follow, since they go to the place given by move number and side.
  std::string Contents() {
    std::fflush(history_file);
    std::rewind(history_file);
    std::string text;
    int c;
    while ((c = std::fgetc(history_file)) != EOF) text += static_cast<char>(c);
    return text;
  }
  FILE* saved_file;
};

// A record is the move right-aligned in nine characters and a newline. White's move n is record 2
// * (n - 1), counted from 0, and Black's is the one after it, so 2. Nf3 starts at byte 20.
TEST_F(HistoryFile, FixedTenByteRecords) {
  WriteHistoryRecord(1, 1, "e4");
  WriteHistoryRecord(1, 0, "e5");
  WriteHistoryRecord(2, 1, "Nf3");
  EXPECT_EQ(Contents(), "       e4\n       e5\n      Nf3\n");
  // A later write over a retracted move replaces its record only.
  WriteHistoryRecord(1, 0, "c5");
  EXPECT_EQ(Contents(), "       e4\n       c5\n      Nf3\n");
  char word[16];
  ReadHistoryRecord(2, word, sizeof word);
  EXPECT_STREQ(word, "Nf3");
  ReadHistoryRecord(3, word, sizeof word);
  EXPECT_STREQ(word, "");
}

// A read that skipped blanks without a limit would run over the newline and return Nf3 for the
// blanked record.
TEST_F(HistoryFile, ABlankedRecordReadsAsEmpty) {
  WriteHistoryRecord(1, 1, "e4");
  WriteHistoryRecord(1, 0, "");  // blanked, as the learning import does
  WriteHistoryRecord(2, 1, "Nf3");
  char word[16];
  ReadHistoryRecord(1, word, sizeof word);
  EXPECT_STREQ(word, "");  // not the next record's move
  ReadHistoryRecord(2, word, sizeof word);
  EXPECT_STREQ(word, "Nf3");
}

TEST_F(HistoryFile, TwoPassesCancel) {
  EnterPassMove();  // White passes
  EXPECT_EQ(game.wtm, 0);
  EXPECT_EQ(shared->move_number, 1);
  EXPECT_EQ(Contents(), "     pass\n");
  EnterPassMove();  // and Black passes back: as before the first
  EXPECT_EQ(game.wtm, 1);
  EXPECT_EQ(shared->move_number, 1);
}

// The record before this pass is a move, so nothing cancels: the pass is written as Black's move 1
// and the number goes on to 2.
TEST_F(HistoryFile, APassByBlackAdvancesTheMoveNumber) {
  WriteHistoryRecord(1, 1, "e4");
  game.wtm = 0;
  EnterPassMove();
  EXPECT_EQ(game.wtm, 1);
  EXPECT_EQ(shared->move_number, 2);
  EXPECT_EQ(Contents(), "       e4\n     pass\n");
}

TEST_F(HistoryFile, ReplayStopsAtTheFirstWordThatIsNoMove) {
  WriteHistoryRecord(1, 1, "e4");
  WriteHistoryRecord(1, 0, "pass");
  WriteHistoryRecord(2, 1, "d4");
  WriteHistoryRecord(2, 0, "Nc6");
  // The replay ends here with White to move. If it only skipped this record, the e5 after it would
  // take the pawn off e7.
  WriteHistoryRecord(3, 1, "Qxh7");  // not legal here
  WriteHistoryRecord(3, 0, "e5");
  ReplayGameHistory();
  SearchBlock* root = shared->block[0];
  // Squares count from a1 = 0 along the ranks, so e4 is 3 * 8 + 4 = 28 and c6 is 5 * 8 + 2 = 42.
  // Black pieces are negative.
  EXPECT_EQ(root->pos.board[28], kPawn);     // e4
  EXPECT_EQ(root->pos.board[27], kPawn);     // d4
  EXPECT_EQ(root->pos.board[42], -kKnight);  // c6
  EXPECT_EQ(root->pos.board[52], -kPawn);    // e7 stays: the replay stopped
  EXPECT_EQ(game.wtm, 1);
}

TEST(SplitBlocks, SixtyFourFreeAlignedBlocksForAThread) {
  AllocateSplitBlocks(0);
  // Starts at 1 because block 0 is the root block and not part of a thread's share.
  for (int i = 1; i <= kBlocksPerThread; i++) {
    SearchBlock* block = shared->block[i];
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    EXPECT_EQ(block->in_use, 0);
    EXPECT_EQ(block->parent, kNoParent);
    EXPECT_EQ(block->block_lock.load(), 0);
    EXPECT_EQ(block->nodes_searched, 0u);
    if (i > 1) {
      EXPECT_NE(block, shared->block[i - 1]);
    }
  }
  // Only the share of thread 0 was allocated, so the slot behind it is still null.
  EXPECT_EQ(shared->block[kBlocksPerThread + 1], nullptr);
}

}  // namespace
