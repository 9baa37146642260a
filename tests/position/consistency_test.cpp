// The consistency check: silent on sound positions, and on a fault it lists
// its findings, dumps the position and ends the process with exit code 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/game.h"
#include "position/init.h"
#include "position/position.h"
#include "support/engine.h"

namespace {

SearchBlock* Root() {
  return shared->block[0];
}

int Sq(const char* name) {
  return (name[1] - '1') * 8 + (name[0] - 'a');
}

std::string CheckCapturing() {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  CheckPositionConsistency(Root(), 0, 0, "test");
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Runs the check with standard output sent to standard error, where the
// death test reads it.
void CheckToStderr() {
  std::fflush(stdout);
  dup2(2, 1);
  CheckPositionConsistency(Root(), 0, PackMove(Sq("e2"), Sq("e4"), kPawn), "Main(1)");
}

Move Legal(const char* text) {
  return ParseMoveText(Root(), text, 0, game.wtm, 1, 0);
}

class ConsistencyTest : public testing::Test {
 protected:
  void SetUp() override {
    game.start_fen[0] = 0;
    SetInitialPosition(&Root()->ply_state[0]);
  }
};

TEST_F(ConsistencyTest, PositionsReachedByPlayPassSilently) {
  EXPECT_EQ(CheckCapturing(), "");
  // Castling, en passant, promotion with capture, checks and captures.
  const char* game[] = {"e4",   "d5",  "exd5", "c5",    "dxc6", "Nf6", "cxb7", "e6",  "bxa8=Q",
                        "Be7",  "Nf3", "O-O",  "Bc4",   "h5",   "O-O", "h4",   "g4",  "hxg3",
                        "hxg3", "Qd6", "Qxa7", "Qxg3+", "fxg3", "Rd8", "Kg2",  "Nbd7"};
  for (const char* text : game) {
    SCOPED_TRACE(text);
    Move move = Legal(text);
    ASSERT_NE(move, 0u);
    ApplyGameMove(Root(), move, ::game.wtm);
    ::game.wtm = !::game.wtm;
    EXPECT_EQ(CheckCapturing(), "");
  }
}

// A castling value of 0 and a negative one both expect the two castling keys.
TEST_F(ConsistencyTest, CastledAndNoRightsExpectTheSameKey) {
  SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w - -");
  Root()->ply_state[0].castle_white = -3;
  Root()->ply_state[0].castle_black = 0;
  EXPECT_EQ(CheckCapturing(), "");
}

using ConsistencyDeathTest = ConsistencyTest;

TEST_F(ConsistencyDeathTest, MissingCastlingKeyEndsTheProgram) {
  EXPECT_EXIT(
      {
        Root()->ply_state[0].castle_white = 1;  // the queen-side key is not in the key
        CheckToStderr();
      },
      testing::ExitedWithCode(1),
      "ERROR!  hash_key is bad\\.\nprocessor id: cpu-0\ncurrent move:\nmove=  piece=1, from=12, "
      "to=28, captured=0, promote=0\n.*called from Main\\(1\\), ply=0\nnode=[0-9]+\nactive "
      "path:\n$");
}

// A pawn moved in the board alone: every finding in order, then the dump.
TEST_F(ConsistencyDeathTest, BoardOnlyPawnMoveReportsInOrder) {
  EXPECT_EXIT(
      {
        Root()->pos.board[Sq("e2")] = 0;
        Root()->pos.board[Sq("e3")] = kPawn;
        CheckToStderr();
      },
      testing::ExitedWithCode(1),
      "^ERROR occupied squares \\(rotated left 90\\) is bad!\n[^E]*"
      "ERROR occupied squares \\(rotated left 45\\) is bad!\n[^E]*"
      "ERROR occupied squares \\(rotated right 45\\) is bad!\n[^E]*"
      "ERROR!  board\\[12\\]=0, should be 1\n"
      "ERROR!  w_pawn/board\\[20\\] don't agree!\n"
      "ERROR!  board\\[20\\]=1, should be 0\n"
      "ERROR!  hash_key is bad\\.\n"
      "ERROR!  pawn_hash_key is bad\\.\n"
      "processor id");
}

TEST_F(ConsistencyDeathTest, WrongCountsReportGoodThenBad) {
  EXPECT_EXIT(
      {
        Root()->pos.material_evaluation = 77;
        Root()->pos.majors = 1;
        Root()->pos.TotalPieces = 31;
        CheckToStderr();
      },
      testing::ExitedWithCode(1),
      "^ERROR  material_evaluation is wrong, good=0, bad=77\n"
      "ERROR  majors is wrong, good=0, bad=1\n"
      "ERROR!  TotalPieces is wrong, correct=32  bad=31\n"
      "processor id");
}

TEST_F(ConsistencyDeathTest, BitboardFaultsAreFound) {
  EXPECT_EXIT(
      {
        Root()->pos.w_knight |= set_mask[Sq("e4")];
        CheckToStderr();
      },
      testing::ExitedWithCode(1),
      "^ERROR white occupied squares is bad!\n.*"
      "ERROR  material_evaluation is wrong, good=300, bad=0\n"
      "ERROR  white_pieces is wrong, good=34, bad=31\n"
      "ERROR  minors is wrong, good=1, bad=0\n"
      "ERROR!  board\\[28\\]=0, should be 2\n"
      "processor id");
  EXPECT_EXIT(
      {
        Root()->pos.b_rook |= set_mask[Sq("a7")];
        CheckToStderr();
      },
      testing::ExitedWithCode(1), "ERROR two pieces on same square\n");
}

}  // namespace
