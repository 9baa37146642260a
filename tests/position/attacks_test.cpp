// Attack tests and the static exchange value.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "position/tree_walk.h"

namespace {

using namespace tree_walk;

struct ExchangeCase {
  const char* fen;
  const char* from;
  const char* to;
  int expected;
};

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(Exchange, ValueOfTheCaptureSequence) {
  const ExchangeCase& c = GetParam();
  int side = SetUpFen(c.fen);
  EXPECT_EQ(EvaluateExchange(Root(), Sq(c.from), Sq(c.to), side), c.expected) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(Cases, Exchange,
                         ::testing::Values(
                             // A knight takes a pawn that a pawn defends.
                             ExchangeCase{"4k3/8/2p5/3p4/8/4N3/8/4K3 w - -", "e3", "d5", -200},
                             // A rook takes an undefended queen.
                             ExchangeCase{"4k3/8/8/3q4/8/8/8/3RK3 w - -", "d1", "d5", 900},
                             // Pawn takes pawn, a rook recaptures, nothing else.
                             ExchangeCase{"3rk3/8/8/3p4/4P3/8/8/4K3 w - -", "e4", "d5", 0},
                             // A queen steps onto a square a pawn covers, and onto a quiet one.
                             ExchangeCase{"4k3/8/2p5/8/8/8/8/3QK3 w - -", "d1", "d5", -900},
                             ExchangeCase{"4k3/8/2p5/8/8/8/8/3QK3 w - -", "d1", "d4", 0},
                             // Doubled rooks: the one behind joins once the front one has gone.
                             ExchangeCase{"4r1k1/8/8/4p3/8/8/4R3/4R1K1 w - -", "e2", "e5", 100},
                             // An undefended pawn; then defended by a bishop that the king
                             // retakes; then with the rook d8 behind, so that the king may not.
                             ExchangeCase{"4k3/8/8/8/8/8/3p4/3RK3 w - -", "d1", "d2", 100},
                             ExchangeCase{"4k3/8/8/8/8/2b5/3p4/3RK3 w - -", "d1", "d2", -100},
                             ExchangeCase{"3rk3/8/8/8/8/2b5/3p4/3RK3 w - -", "d1", "d2", -400},
                             // Of two white queens the one on the lower square (d2) takes first;
                             // it uncovers the black rook d1, so the recapture does not pay.
                             ExchangeCase{"k7/8/8/2p5/3n3Q/4P3/3Q3K/3r4 w - -", "e3", "d4", 200},
                             // The same for Black: its lower queen (h5) takes first and nothing is
                             // uncovered, so the recapture pays.
                             ExchangeCase{"3R4/3q3k/4p3/3N3q/2P5/8/8/K7 b - -", "e6", "d5", 300}));

TEST(AttackTests, SquareAttackedByEachKind) {
  SetUpFen("4k3/8/8/2n5/8/1b6/P7/R3K3 w - -");
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("b3"), 1), 1);  // pawn a2
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("d3"), 0), 1);  // knight c5
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("d1"), 0), 1);  // bishop b3
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("a2"), 0), 1);  // bishop b3
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("a3"), 1), 0);  // not by the pawn; the rook is blocked
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("c1"), 1), 1);  // rook a1 along the rank
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("f2"), 1), 1);  // king e1
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("d7"), 0), 1);  // king e8
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("h5"), 0), 0);
  // A slider's line stops at a king standing on it.
  SetUpFen("4k3/8/8/8/8/8/8/r3K3 w - -");
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("f1"), 0), 0);
  EXPECT_EQ(IsSquareAttacked(Root(), Sq("d1"), 0), 1);
}

TEST(AttackTests, AttackersOfBothColoursDirectOnly) {
  SetUpFen("4k3/8/8/3r4/8/3R4/4P3/3RK3 w - -");
  Bitboard attackers = FindAttackersOfSquare(Root(), Sq("d4"));
  EXPECT_EQ(attackers, set_mask[Sq("d5")] | set_mask[Sq("d3")]);  // d1 is behind d3
  attackers = FindAttackersOfSquare(Root(), Sq("d2"));
  EXPECT_EQ(attackers, set_mask[Sq("d3")] | set_mask[Sq("d1")] | set_mask[Sq("e1")]);
  attackers = FindAttackersOfSquare(Root(), Sq("f3"));
  EXPECT_EQ(attackers, set_mask[Sq("e2")] | set_mask[Sq("d3")]);
}

// At every node of the suite positions to depth 3 where the side to move is
// not in check: the short king test after each pseudo-legal move agrees with
// the full test, and only king moves, en passant captures and moves of the
// men found pinned can leave the king attacked.
void CheckKingTestsBelow(SearchBlock* block, int ply, int depth, int side, int* nodes) {
  Move moves[256];
  Move* end = GenerateCaptureMoves(block, ply, side, moves);
  for (Move* m = moves; m < end; m++)
    if (MoveCaptured(*m) == kKing) return;
  end = GenerateQuietMoves(block, ply, side, end);
  const bool in_check = InCheck(block, side);
  const Bitboard pinned = FindPinnedMen(block, side);
  for (Bitboard rest = pinned; rest; rest &= rest - 1) {
    const int square = 63 - __builtin_ctzll(rest);
    EXPECT_NE(direction[square][KingSquare(block->pos, side)], 0);
    EXPECT_EQ(block->pos.board[square] > 0, side == 1);
  }
  for (Move* m = moves; m < end; m++) {
    ApplyMove(block, ply, *m, side);
    const bool attacked = InCheck(block, side);
    if (!in_check) {
      (*nodes)++;
      EXPECT_EQ(KingAttackedAfterMove(block, *m, side) != 0, attacked)
          << FormatMoveText(block, *m, ply, side);
      const int ep = block->ply_state[ply].enpassant;
      const bool en_passant = ep != 0 && MovePiece(*m) == kPawn && MoveTo(*m) == ep;
      const bool may_uncover =
          MovePiece(*m) == kKing || en_passant || (pinned & set_mask[MoveFrom(*m)]);
      EXPECT_TRUE(may_uncover || !attacked) << FormatMoveText(block, *m, ply, side);
    }
    if (depth > 1) CheckKingTestsBelow(block, ply + 1, depth - 1, !side, nodes);
    RetractMove(block, ply, *m, side);
  }
}

TEST(AttackTests, KingTestsAfterAMoveAgreeWithTheFullTest) {
  std::ifstream suite(TestDataPath("perftsuite.epd"));
  ASSERT_TRUE(suite.good());
  std::string line;
  int moves = 0;
  while (std::getline(suite, line)) {
    if (line.empty()) continue;
    const std::string fen = line.substr(0, line.find(';'));
    SCOPED_TRACE(fen);
    const int side = SetUpFen(fen.c_str());
    CheckKingTestsBelow(Root(), 0, 3, side, &moves);
  }
  EXPECT_GT(moves, 500000);
}

// Pins along each kind of line, and men that only look pinned.
TEST(AttackTests, PinnedMen) {
  SetUpFen("4k3/4r3/8/1b6/8/3N4/4N3/4K3 w - -");
  EXPECT_EQ(FindPinnedMen(Root(), 1), set_mask[Sq("e2")]);  // d3 is not on the bishop's line
  SetUpFen("4k3/8/8/1b6/8/3N4/4N3/4K3 w - -");
  EXPECT_EQ(FindPinnedMen(Root(), 1), 0u);  // b5-e2 is not the king's diagonal either
  SetUpFen("4k3/8/8/8/q7/8/2P5/3K4 w - -");
  EXPECT_EQ(FindPinnedMen(Root(), 1), set_mask[Sq("c2")]);
  SetUpFen("4k3/8/8/8/q7/1P6/2P5/3K4 w - -");
  EXPECT_EQ(FindPinnedMen(Root(), 1), 0u);  // two men between
  SetUpFen("8/8/8/KPp4r/8/8/8/7k w - -");
  EXPECT_EQ(FindPinnedMen(Root(), 1), 0u);  // b5 and c5 together shield the king
  SetUpFen("3k4/3n4/8/8/8/8/8/3RK3 b - -");
  EXPECT_EQ(FindPinnedMen(Root(), 0), set_mask[Sq("d7")]);
}

}  // namespace
