// The iterative deepening driver and the root search: mates, limits, the
// one-move and no-move cases, the aspiration window and the check interval.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "search/search.h"
#include "search/search_fixture.h"
#include "search/settings.h"

namespace {

class DeepenSearchTest : public testing::Test {
 protected:
  void SetUp() override { ResetDriverState(); }
  void TearDown() override { ResetDriverState(); }

  static void ResetDriverState() {
    ResetSearchDriverState();
    usage_percent = 0;
  }

  // Sets up the position and runs one search; the output is kept.
  // resume: the line of an earlier search to start from (set after the
  // position, whose set-up empties it).
  int Search(const std::string& fen, const PrincipalVariation* resume = nullptr) {
    side = SetUpRoot(fen);
    if (resume) game.last_pv = *resume;
    testing::internal::CaptureStdout();
    int value = DeepenSearch(side, 1, 0);
    output = testing::internal::GetCapturedStdout();
    line = Root()->pv[0];
    return value;
  }

  int side = 1;
  std::string output;
  PrincipalVariation line{};
};

struct MateCase {
  const char* fen;
  int moves;
};

// Mate lengths checked by an exhaustive search of all replies.
const MateCase kMates[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1}, {"r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1},
    {"7k/8/5K2/8/8/8/8/6R1 w - - 0 1", 2},    {"7k/8/8/5K2/8/8/8/6R1 w - - 0 1", 3},
    {"6r1/8/8/8/5k2/8/8/7K b - - 0 1", 3},    {"7k/8/8/8/5K2/8/8/6R1 w - - 0 1", 4},
    {"7k/8/8/8/8/8/5K2/6Q1 w - - 0 1", 5},
};

TEST_F(DeepenSearchTest, FindsForcedMatesWithTheExactScore) {
  for (const MateCase& mate : kMates) {
    ResetDriverState();
    limits.search_depth_limit = 14;
    const int value = Search(mate.fen);
    const int expected = 32768 - 2 * mate.moves;
    EXPECT_EQ(value, expected) << mate.fen;
    std::vector<Move> moves = FullLine(line, side);
    EXPECT_EQ(static_cast<int>(moves.size()), 2 * mate.moves - 1) << mate.fen;
    EXPECT_TRUE(LineEndsInMate(moves, side)) << mate.fen;
    // The mate stops the search once the iteration covers it.
    EXPECT_LT(shared->iteration_depth, 14) << mate.fen;
    // The variation line shows the mate from White's view.
    char score[16];
    if (mate.moves == 1)
      std::snprintf(score, sizeof score, "%s", side ? "   Mate" : "  -Mate");
    else
      std::snprintf(score, sizeof score, "%sMat%02d", side ? "  " : " -", mate.moves);
    EXPECT_NE(output.find(score), std::string::npos) << mate.fen << "\n" << output;
  }
}

TEST_F(DeepenSearchTest, OneLegalMoveStopsInIterationFive) {
  const char* fen = "k7/8/8/8/8/8/6q1/7K w - - 0 1";
  SetUpRoot(fen);
  ASSERT_EQ(LegalMoves(Root(), 1, 1).size(), 1u);
  Search(fen);
  EXPECT_EQ(shared->iteration_depth, 5);
  EXPECT_NE(shared->time_abort, 0);
  ASSERT_GE(line.pathl, 1);
  EXPECT_EQ(line.path[1], MoveOf("Kxg2", 1, 1));
}

TEST_F(DeepenSearchTest, NoLegalMoveReturnsMatedOrDrawValue) {
  EXPECT_EQ(Search("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"), -32767);
  EXPECT_EQ(line.pathl, 0);
  EXPECT_NE(output.find("                                    (no moves)\n"), std::string::npos);
  EXPECT_EQ(output.find("time limit"), std::string::npos);  // no time allocation

  ResetDriverState();
  draw_score = 7;
  EXPECT_EQ(Search("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), 7);
  EXPECT_EQ(line.pathl, 0);
  draw_score = 1;
}

TEST_F(DeepenSearchTest, DepthLimitAndResumedFirstIteration) {
  limits.search_depth_limit = 3;
  Search("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  EXPECT_EQ(shared->iteration_depth, 3);
  EXPECT_NE(output.find("variation (1)\n"), std::string::npos);
  ASSERT_GE(line.pathl, 1);
  const Move best = line.path[1];
  bool legal = false;
  for (Move m : LegalMoves(Root(), 1, side)) legal |= m == best;
  EXPECT_TRUE(legal);

  // A line of depth 7 resumes at iteration 8, but never past the limit.
  PrincipalVariation resume = line;
  resume.path_depth = 7;
  limits.search_depth_limit = 8;
  Search("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", &resume);
  EXPECT_NE(output.find("variation (8)\n"), std::string::npos) << output;
  EXPECT_EQ(shared->iteration_depth, 8);

  limits.search_depth_limit = 4;
  Search("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", &resume);
  EXPECT_NE(output.find("variation (4)\n"), std::string::npos) << output;
  EXPECT_EQ(shared->iteration_depth, 4);
}

TEST_F(DeepenSearchTest, NodeLimitEndsTheSearch) {
  limits.search_node_limit = 50000;
  shared->nodes_between_checks = 1000;
  Search("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  EXPECT_GE(Root()->nodes_searched, limits.search_node_limit);
  // The check comes at most one check interval after the limit.
  EXPECT_LE(Root()->nodes_searched, limits.search_node_limit + 3000000u);
  EXPECT_LT(shared->iteration_depth, 60);
  EXPECT_GE(line.pathl, 1);
}

TEST_F(DeepenSearchTest, FixedTimeOfOneSecondEndsInTime) {
  shared->search_time = 100;
  shared->thinking = 1;
  auto start = std::chrono::steady_clock::now();
  Search("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.9);
  EXPECT_LE(seconds, 1.25);
  EXPECT_NE(shared->time_abort, 0);
  EXPECT_GE(line.pathl, 1);
  // With a target of one second the node interval is a twentieth of the speed.
  EXPECT_LE(shared->nodes_between_checks, 3000000 / 20);
  EXPECT_GE(shared->nodes_between_checks, 50000 / 20);
}

TEST_F(DeepenSearchTest, FixedTimeChecksAtLeastTwentyTimesWithinIt) {
  // An earlier search left a long interval and a long countdown.
  shared->nodes_between_checks = 3000000;
  shared->nps_last = 3000000;
  shared->search_time = 500;
  shared->thinking = 1;
  limits.search_depth_limit = 4;
  Search("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  EXPECT_EQ(shared->iteration_depth, 4);
  // Iterations of under a tenth of a second count 1,000,000 nodes per
  // second; a twentieth of 5 seconds is then 250,000 nodes at most.
  EXPECT_LE(shared->nodes_between_checks, 250000);
  EXPECT_GE(shared->nodes_between_checks, 1);
  EXPECT_LE(shared->check_countdown, shared->nodes_between_checks);
}

TEST(CheckInterval, FixedTimeBoundsTheIntervalToATwentiethOfIt) {
  const struct {
    int interval, nps, threads, search_time, expected;
  } cases[] = {
      {3000000, 4000000, 1, 500, 1000000},
      {3000000, 4000000, 2, 500, 500000},
      {3000000, 4000000, 0, 500, 1000000},
      {50000, 1000000, 1, 100, 50000},
      {2500, 1000000, 1, 100, 2500},
      {3000000, 4000000, 1, 0, 3000000},
      {50000, 0, 1, 500, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LimitCheckIntervalToFixedTime(c.interval, c.nps, c.threads, c.search_time),
              c.expected)
        << c.interval << " " << c.nps << " " << c.threads << " " << c.search_time;
}

struct IntervalCase {
  int nps, threads, time_limit, analysis, expected;
};

TEST(CheckInterval, SpeedPerThreadBoundedAndDividedForShortTargets) {
  const IntervalCase cases[] = {
      {1000000, 1, 1000, 0, 1000000}, {1000000, 0, 1000, 0, 1000000}, {1000000, 2, 1000, 0, 500000},
      {10000, 1, 1000, 0, 50000},     {9000000, 1, 1000, 0, 3000000}, {1000000, 1, 301, 0, 1000000},
      {1000000, 1, 300, 0, 100000},   {1000000, 1, 101, 0, 100000},   {1000000, 1, 100, 0, 50000},
      {1000000, 1, 51, 0, 50000},     {1000000, 1, 50, 0, 10000},     {10000, 1, 50, 0, 500},
      {1000000, 1, 50, 1, 50000},     {30000, 1, 1000, 1, 30000},     {80000, 2, 1000, 1, 40000},
  };
  for (const IntervalCase& c : cases)
    EXPECT_EQ(ComputeCheckInterval(c.nps, c.threads, c.time_limit, c.analysis), c.expected)
        << c.nps << " " << c.threads << " " << c.time_limit << " " << c.analysis;
}

// One step of a window sequence: the value the root search returned and the
// window and verdict that must follow.
struct WindowStep {
  int value;
  int verdict;
  int alpha, beta;
};

void RunWindowSequence(int alpha, int beta, const std::vector<WindowStep>& steps) {
  shared->root_moves[0] = {0, 0, 0};
  shared->root_move_count = 1;
  shared->root_alpha = shared->root_value = alpha;
  shared->root_beta = beta;
  for (const WindowStep& step : steps) {
    EXPECT_EQ(WidenRootWindow(step.value), step.verdict) << step.value;
    EXPECT_EQ(shared->root_alpha, step.alpha) << step.value;
    EXPECT_EQ(shared->root_beta, step.beta) << step.value;
    EXPECT_GE(shared->root_alpha, -32769);
    EXPECT_LE(shared->root_beta, 32769);
  }
  shared->root_move_count = 0;
}

TEST(RootWindow, FailHighWidensBetaInStagesAndFailLowOpensAlpha) {
  RunWindowSequence(60, 140, {{140, 1, 60, 240}, {240, 1, 60, 440}, {500, 1, 60, 32769}});
  RunWindowSequence(60, 140, {{60, -1, -32769, 140}, {100, 0, -32769, 140}});
  // A fail high after a fail low keeps alpha at the bottom of the window.
  RunWindowSequence(60, 140, {{20, -1, -32769, 140}, {150, 1, -32769, 240}});
  RunWindowSequence(60, 140,
                    {{20, -1, -32769, 140}, {-40000, -1, -32769, 140}, {150, 1, -32769, 240}});
  // Near a mate the window never leaves -32769..32769.
  RunWindowSequence(32700, 32769, {{32766, 0, 32700, 32769}});
  RunWindowSequence(32740, 32760, {{32766, 1, 32740, 32769}});
  // After a fail high a lower value is accepted: no fail low follows.
  RunWindowSequence(60, 140, {{150, 1, 60, 240}, {30, 0, 60, 240}});
}

TEST_F(DeepenSearchTest, IsMoveLegalTestsAgainstTheGeneratedMoves) {
  int white = SetUpRoot("4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1");
  EXPECT_EQ(IsMoveLegal(Root(), 1, white, 0), 0);
  EXPECT_EQ(IsMoveLegal(Root(), 1, white, MoveOf("Ke2", 1, white)), 1);
  // The knight is pinned by the bishop.
  EXPECT_EQ(IsMoveLegal(Root(), 1, white, PackMove(11, 26, kKnight)), 0);
  EXPECT_EQ(IsMoveLegal(Root(), 1, white, PackMove(4, 3, kKing)), 1);
  // A move of the other side is no move of this one.
  EXPECT_EQ(IsMoveLegal(Root(), 1, white, PackMove(25, 32, kBishop)), 0);
  // A move of a piece that is not there.
  EXPECT_EQ(IsMoveLegal(Root(), 1, white, PackMove(0, 8, kRook)), 0);
}

TEST_F(DeepenSearchTest, TrojanPatternSetsTheFlagAndClearsTheTable) {
  SetUpRoot("r2q2k1/8/8/7p/6n1/7P/8/6K1 w - - 0 1");
  testing::internal::CaptureStdout();
  SetTrojanCheckAndClearHash(Root());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shared->trojan_check, 1);
  EXPECT_NE(out.find("              trojan check enabled\n              clearing hash tables\n"),
            std::string::npos)
      << out;

  SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  testing::internal::CaptureStdout();
  SetTrojanCheckAndClearHash(Root());
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shared->trojan_check, 0);
  EXPECT_EQ(out, "              clearing hash tables\n");

  testing::internal::CaptureStdout();
  SetTrojanCheckAndClearHash(Root());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DeepenSearchTest, RestrictedRootMoveSearchesOnlyThatMove) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  SetUpRoot(fen);
  const Move only = MoveOf("a3", 1, 1);
  limits.restricted_root_move = only;
  limits.search_depth_limit = 4;
  Search(fen);
  ASSERT_GE(line.pathl, 1);
  EXPECT_EQ(line.path[1], only);
  EXPECT_EQ(limits.restricted_root_move, 0u);  // cleared at the end of the search

  // A negative value excludes the move.
  const Move best = MoveOf("Bb5", 1, 1);
  limits.restricted_root_move = static_cast<Move>(-static_cast<int32_t>(best));
  Search(fen);
  ASSERT_GE(line.pathl, 1);
  EXPECT_NE(line.path[1], best);
}

TEST_F(DeepenSearchTest, StatisticsLinesWithAZeroPawnValue) {
  // White is a knight up: 300 centipawns of material.
  const char* fen = "4k3/pppp4/8/8/8/8/PPPP4/1N2K3 w - - 0 1";
  limits.search_depth_limit = 2;
  Search(fen);
  EXPECT_NE(output.find("  mat=3  n="), std::string::npos) << output;
  EXPECT_NE(output.find("              ext-> check="), std::string::npos);
  EXPECT_NE(output.find("              SMP->  splits=0  aborts=0  data=0/128  elap="),
            std::string::npos);

  // A pawn value of 0 from the term table must not divide the material.
  const int32_t saved = pawn_value;
  pawn_value = 0;
  Search(fen);
  pawn_value = saved;
  EXPECT_NE(output.find("  mat=3  n="), std::string::npos) << output;
}

}  // namespace
