// Two search threads: the helper thread's start, its work at split points and
// its end. The searches must give the results one thread gives.
#include "search/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "driver/commands.h"
#include "driver/input.h"
#include "driver/process.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/search_fixture.h"
#include "search/settings.h"

namespace {

// Spins until the condition holds or the time is up; true when it held.
template <typename Condition>
bool WaitFor(Condition condition, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

class ThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    // Thread 0's blocks, as the engine's start-up allocates them.
    if (shared->block[1] == nullptr) AllocateSplitBlocks(0);
  }
  void TearDown() override {
    StopHelper();
    ResetState();
  }

  static void ResetState() {
    ResetSearchDriverState();
    shared->threads_ready = 1;  // the main thread, as start-up counts it
  }

  // Sends the helper away and waits until it has ended.
  static void StopHelper() {
    if (helper_threads_running == 0) return;
    testing::internal::CaptureStdout();  // its "thread 1 exiting"
    StopHelperThreads();
    const bool ended = WaitFor([] { return helper_threads_running == 0; });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
  }

  // One search of the position to the depth limit with this thread count.
  int Search(const std::string& fen, int threads, int depth) {
    shared->max_threads = threads;
    limits.search_depth_limit = depth;
    ClearHashTables();
    ClearHistoryTables();
    game.last_pv = {};
    side = SetUpRoot(fen);
    testing::internal::CaptureStdout();
    int value = DeepenSearch(side, 1, 0);
    output = testing::internal::GetCapturedStdout();
    line = Root()->pv[0];
    return value;
  }

  // Starts the helper with a short search and waits until it waits for work.
  void StartIdleHelper() {
    Search("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 2, 2);
    ASSERT_EQ(helper_threads_running, 1);
    ASSERT_TRUE(WaitFor([] { return shared->idle_threads == 1; }));
  }

  int side = 1;
  std::string output;
  PrincipalVariation line{};
};

const char* const kMiddlegame =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";

struct MateCase {
  const char* fen;
  int moves;
};

// Mates with many men on the board, so that nodes split on the way.
const MateCase kMates[] = {
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2},
    {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 2},
    {"r1bqr1k1/ppp2pp1/3p4/4n1NQ/2B1PN2/8/P4PPP/b4RK1 w - - 0 1", 3},
    {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3},
};

TEST_F(ThreadsTest, TwoThreadsFindTheMatesOfOneThread) {
  StartIdleHelper();
  // Split wherever a node may: every node with three plies to go.
  shared->smp_min_depth = 4;
  int splits = 0;
  for (const MateCase& mate : kMates) {
    const int expected = 32768 - 2 * mate.moves;
    EXPECT_EQ(Search(mate.fen, 1, 12), expected) << mate.fen;
    EXPECT_EQ(shared->splits, 0) << mate.fen;

    EXPECT_EQ(Search(mate.fen, 2, 12), expected) << mate.fen << "\n" << output;
    splits += shared->splits;
    std::vector<Move> moves = FullLine(line, side);
    EXPECT_EQ(static_cast<int>(moves.size()), 2 * mate.moves - 1) << mate.fen;
    EXPECT_TRUE(LineEndsInMate(moves, side)) << mate.fen;
  }
  EXPECT_GT(splits, 0);
}

TEST_F(ThreadsTest, MiddlegameSearchSplitsAndCountsTheHelpersNodes) {
  StartIdleHelper();
  Search(kMiddlegame, 2, 9);
  EXPECT_GT(shared->splits, 0) << output;
  EXPECT_GT(shared->max_blocks_used, 0);
  EXPECT_LE(shared->max_blocks_used, kMaxThreads * kBlocksPerThread);
  EXPECT_NE(output.find("SMP->  splits=" + std::to_string(shared->splits)), std::string::npos);
  // Every split block has been merged and freed again.
  for (int i = 1; i <= kMaxThreads * kBlocksPerThread; i++)
    if (shared->block[i]) {
      EXPECT_EQ(shared->block[i]->in_use, 0) << i;
    }
  EXPECT_EQ(Root()->nprocs, 0);
  // The best move is a legal move of the position.
  ASSERT_GE(line.pathl, 1);
  bool legal = false;
  for (Move m : LegalMoves(Root(), 1, side)) legal |= m == line.path[1];
  EXPECT_TRUE(legal);
  // The helper waits for the next search.
  EXPECT_TRUE(WaitFor([] { return shared->idle_threads == 1; }));
  EXPECT_EQ(shared->thread_work[1].load(), nullptr);
}

TEST_F(ThreadsTest, RootSplitsSearchEveryRootMove) {
  StartIdleHelper();
  shared->smp_min_depth = 400;  // no split below the root
  Search(kMiddlegame, 2, 7);
  EXPECT_GT(shared->splits, 0) << output;
  // The progress lines of the last iteration name every root move.
  const size_t begin = output.find(" 6-> ");
  const size_t end = output.find(" 7-> ");
  ASSERT_NE(begin, std::string::npos) << output;
  ASSERT_NE(end, std::string::npos) << output;
  const std::string last = output.substr(begin, end - begin);
  for (int i = 1; i <= shared->root_move_count; i++) {
    const std::string mark =
        " " + std::to_string(i) + "/" + std::to_string(shared->root_move_count) + "*";
    EXPECT_NE(last.find(mark), std::string::npos) << mark << "\n" << last;
  }
}

TEST_F(ThreadsTest, MtOneEndsTheHelperAndMtTwoStartsItAgain) {
  StartIdleHelper();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  SetInputLine("mt 1");
  ExecuteCommand(Root());
  ASSERT_TRUE(WaitFor([] { return helper_threads_running == 0; }));
  std::fflush(stdout);
  const std::string stopped = testing::internal::GetCapturedStdout();
  EXPECT_EQ(stopped, "max threads set to 1\nthread 1 exiting\n");
  EXPECT_EQ(shared->idle_threads, 0);

  // One thread: no helper, no split.
  Search(kMiddlegame, 1, 6);
  EXPECT_EQ(helper_threads_running, 0);
  EXPECT_EQ(shared->splits, 0);

  // Two threads again: the next search starts the helper anew.
  testing::internal::CaptureStdout();
  SetInputLine("mt 2");
  ExecuteCommand(Root());
  testing::internal::GetCapturedStdout();
  Search(kMiddlegame, 2, 2);
  EXPECT_NE(output.find("starting thread 1\n"), std::string::npos) << output;
  EXPECT_EQ(helper_threads_running, 1);
  ASSERT_TRUE(WaitFor([] { return shared->idle_threads == 1; }));
  Search(kMiddlegame, 2, 9);
  EXPECT_GT(shared->splits, 0);
  EXPECT_EQ(output.find("starting thread"), std::string::npos);
}

// The quit flag ends a waiting helper without its farewell line.
TEST_F(ThreadsTest, QuitFlagEndsTheWaitingHelperSilently) {
  StartIdleHelper();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  shared->quit_threads = 1;
  const bool ended = WaitFor([] { return helper_threads_running == 0; });
  std::fflush(stdout);
  const std::string said = testing::internal::GetCapturedStdout();
  shared->quit_threads = 0;
  ASSERT_TRUE(ended);
  EXPECT_EQ(said, "");
}

TEST_F(ThreadsTest, OneSplitGroupThreadStillSearchesEveryMove) {
  StartIdleHelper();
  shared->smp_group_size = 1;
  shared->smp_min_depth = 4;
  for (const MateCase& mate : kMates)
    EXPECT_EQ(Search(mate.fen, 2, 12), 32768 - 2 * mate.moves) << mate.fen;
}

// A child that fails high at a split point passes its refuting move back at
// the merge; the move the owner last handed out to some other thread is not
// the refutation. A child that only raised the value passes none.
TEST_F(ThreadsTest, AFailHighPassesTheRefutingMoveBackAtTheMerge) {
  SearchBlock* parent = shared->block[60];
  SearchBlock* low = shared->block[61];
  SearchBlock* refuter = shared->block[62];
  ASSERT_TRUE(parent && low && refuter);
  const int ply = 5;
  const Move handed_out = MoveOf("e4", 0, 1), raising = MoveOf("d4", 0, 1),
             refuting = MoveOf("Nf3", 0, 1);
  parent->split_ply = ply;
  parent->split_beta = 50;
  parent->search_value = 10;
  parent->split_refutation = 0;
  parent->curmv[ply] = handed_out;
  for (SearchBlock* child : {low, refuter}) {
    child->in_use = 1;
    child->stop = 0;
    child->nodes_searched = 100;
  }
  low->curmv[ply] = raising;
  refuter->curmv[ply] = refuting;

  MergeSplitResults(parent, low, 30);
  EXPECT_EQ(parent->search_value, 30);
  EXPECT_EQ(parent->split_refutation, 0u);
  MergeSplitResults(parent, refuter, 80);
  EXPECT_EQ(parent->search_value, 80);
  EXPECT_EQ(parent->split_refutation, refuting);
  EXPECT_EQ(parent->curmv[ply], handed_out);
  EXPECT_EQ(refuter->in_use, 0);
}

// Sending the helper away waits until it has ended, however long it needs
// to get there: here another thread keeps the split lock, which the helper
// takes on its way out, for longer than a second.
TEST_F(ThreadsTest, StoppingTheHelperWaitsUntilItHasEnded) {
  StartIdleHelper();
  std::atomic<bool> held{false};
  std::thread holder([&held] {
    Lock(shared->split_lock);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Unlock(shared->split_lock);
  });
  ASSERT_TRUE(WaitFor([&held] { return held.load(); }));
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  StopHelperThreads();
  const int running = helper_threads_running;
  holder.join();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "thread 1 exiting\n");
  EXPECT_EQ(running, 0);
  // The next two-thread search starts one helper in the slot, not a second.
  Search(kMiddlegame, 2, 2);
  EXPECT_EQ(helper_threads_running, 1);
}

// The whole program: "new" and "mt 1" end the helper, a later search starts
// it again, and "quit" ends the process with the helper still waiting.
TEST(ThreadsProgram, NewAndMtStopTheHelperAndLaterSearchesRestartIt) {
  EngineProcess engine;
  engine.Start();
  engine.Send("mt 2\nsd 7\ngo\n");
  ASSERT_TRUE(engine.ReadUntil("time used")) << engine.output();
  EXPECT_NE(engine.output().find("starting thread 1\n"), std::string::npos);

  size_t from = engine.output().size();
  engine.Send("new\n");
  ASSERT_TRUE(engine.ReadUntil("thread 1 exiting\n", 20, from)) << engine.output();
  EXPECT_NE(engine.output().find("parallel threads terminated.\n", from), std::string::npos);

  from = engine.output().size();
  engine.Send("sd 7\ngo\n");
  ASSERT_TRUE(engine.ReadUntil("time used", 20, from)) << engine.output();
  EXPECT_NE(engine.output().find("starting thread 1\n", from), std::string::npos);

  from = engine.output().size();
  engine.Send("mt 1\n");
  ASSERT_TRUE(engine.ReadUntil("thread 1 exiting\n", 20, from)) << engine.output();
  from = engine.output().size();
  engine.Send("mt 2\nsd 7\ngo\n");
  ASSERT_TRUE(engine.ReadUntil("time used", 20, from)) << engine.output();
  EXPECT_NE(engine.output().find("starting thread 1\n", from), std::string::npos);

  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace
