// Move generation: the order and split of the capture and quiet lists, the
// castling conditions, the stored-move test, and the check evasions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "position/tree_walk.h"

namespace {

using namespace tree_walk;

// Moves as "e2e4" texts with a promotion letter, in list order.
std::vector<std::string> Texts(const std::vector<Move>& moves) {
  std::vector<std::string> texts;
  for (Move m : moves) {
    std::string t;
    t += static_cast<char>('a' + FileOf(MoveFrom(m)));
    t += static_cast<char>('1' + RankOf(MoveFrom(m)));
    t += static_cast<char>('a' + FileOf(MoveTo(m)));
    t += static_cast<char>('1' + RankOf(MoveTo(m)));
    if (MovePromotion(m)) t += " pnk?brq"[MovePromotion(m)];
    texts.push_back(t);
  }
  return texts;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(Generation, InitialPositionOrder) {
  int side = SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_TRUE(Captures(Root(), 0, side).empty());
  EXPECT_EQ(Texts(Quiets(Root(), 0, side)),
            Split("g1h3 g1f3 b1c3 b1a3 h2h4 g2g4 f2f4 e2e4 d2d4 c2c4 b2b4 a2a4 "
                  "h2h3 g2g3 f2f3 e2e3 d2d3 c2c3 b2b3 a2a3"));

  // After 1.e4 Black takes its lowest squares first.
  ApplyGameMove(Root(), MoveOf("e2e4"), 1);
  std::vector<std::string> black = Texts(Quiets(Root(), 0, 0));
  std::vector<std::string> expected = Split(
      "b8a6 b8c6 g8f6 g8h6 a7a5 b7b5 c7c5 d7d5 e7e5 f7f5 g7g5 h7h5 "
      "a7a6 b7b6 c7c6 d7d6 e7e6 f7f6 g7g6 h7h6");
  EXPECT_EQ(black, expected);
}

TEST(Generation, PromotionsAreSplitBetweenTheLists) {
  int side = SetUpFen("r3k3/1P6/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(Texts(Captures(Root(), 0, side)), Split("b7b8q b7a8q"));
  std::vector<Move> quiet = Quiets(Root(), 0, side);
  std::vector<std::string> quiets = Texts(quiet);
  EXPECT_EQ(std::vector<std::string>(quiets.end() - 6, quiets.end()),
            Split("b7b8r b7b8b b7b8n b7a8r b7a8b b7a8n"));
  EXPECT_EQ(MoveCaptured(quiet.back()), kRook);

  // The same for Black on the first rank.
  side = SetUpFen("4k3/8/8/8/8/8/6p1/4K2R b - -");
  EXPECT_EQ(Texts(Captures(Root(), 0, side)), Split("g2g1q g2h1q"));
  quiets = Texts(Quiets(Root(), 0, side));
  EXPECT_EQ(std::vector<std::string>(quiets.end() - 6, quiets.end()),
            Split("g2g1r g2g1b g2g1n g2h1r g2h1b g2h1n"));
}

TEST(Generation, EnPassantStandsAmongItsDirection) {
  // Black pawns on c4 and e4; after d2-d4 both may take en passant.
  int side = SetUpFen("4k3/8/8/8/2p1p3/8/3P4/4K3 w - -");
  ApplyGameMove(Root(), MoveOf("d2d4"), side);
  std::vector<Move> captures = Captures(Root(), 0, 0);
  // Toward the a-file first (e4xd3), then toward the h-file (c4xd3).
  EXPECT_EQ(Texts(captures), Split("e4d3 c4d3"));
  for (Move m : captures) EXPECT_EQ(MoveCaptured(m), kPawn);
  EXPECT_EQ(Root()->pos.board[Sq("d3")], 0);
}

// Every move of a position that mixes castling on both wings, promotions by
// push and by capture in both directions, plain pawn captures and an en
// passant capture beside them, and pawn pushes: the whole word of each move
// in list order, checked by hand. Black's list is of the same position seen
// from the other side.
struct FullListCase {
  const char* fen;
  const char* captures;
  const char* quiets;
};

class FullList : public ::testing::TestWithParam<FullListCase> {};

TEST_P(FullList, EveryWordInOrder) {
  int side = SetUpFen(GetParam().fen);
  auto words = [](const char* texts) {
    std::vector<Move> moves;
    for (const std::string& t : Split(texts)) moves.push_back(MoveOf(t));
    return moves;
  };
  std::vector<Move> captures = Captures(Root(), 0, side);
  std::vector<Move> quiets = Quiets(Root(), 0, side);
  EXPECT_EQ(Texts(captures), Split(GetParam().captures));
  EXPECT_EQ(Texts(quiets), Split(GetParam().quiets));
  EXPECT_EQ(captures, words(GetParam().captures));
  EXPECT_EQ(quiets, words(GetParam().quiets));
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FullList,
    ::testing::Values(
        FullListCase{"n1b2q1r/1P4P1/5p2/3pP3/2k5/8/7P/R3K2R w KQ d6 0 1",
                     "a1a8 g7g8q b7b8q g7f8q b7a8q e5d6 g7h8q b7c8q e5f6",
                     "e1g1 e1c1 h1g1 h1f1 a1a7 a1a6 a1a5 a1a4 a1a3 a1a2 a1d1 a1c1 a1b1 "
                     "e1f2 e1e2 e1d2 e1f1 e1d1 h2h4 g7g8r g7g8b g7g8n b7b8r b7b8b b7b8n "
                     "e5e6 h2h3 g7f8r g7f8b g7f8n b7a8r b7a8b b7a8n g7h8r g7h8b g7h8n "
                     "b7c8r b7c8b b7c8n"},
        FullListCase{"r3k2r/7p/8/2K5/3Pp3/5P2/1p4p1/N1B2Q1R b kq d3 0 1",
                     "a8a1 b2b1q g2g1q b2a1q g2f1q e4d3 b2c1q g2h1q e4f3",
                     "e8g8 e8c8 a8a2 a8a3 a8a4 a8a5 a8a6 a8a7 a8b8 a8c8 a8d8 h8f8 h8g8 "
                     "e8d7 e8e7 e8f7 e8d8 e8f8 h7h5 b2b1r b2b1b b2b1n g2g1r g2g1b g2g1n "
                     "e4e3 h7h6 b2a1r b2a1b b2a1n g2f1r g2f1b g2f1n b2c1r b2c1b b2c1n "
                     "g2h1r g2h1b g2h1n"}));

struct CastlingCase {
  const char* fen;
  const char* expected;  // castling moves generated, in order
};

class Castling : public ::testing::TestWithParam<CastlingCase> {};

TEST_P(Castling, GeneratedOnlyWhenPathIsFreeAndSafe) {
  int side = SetUpFen(GetParam().fen);
  std::vector<std::string> castles;
  for (Move m : Quiets(Root(), 0, side)) {
    int d = MoveTo(m) - MoveFrom(m);
    if (MovePiece(m) == kKing && (d == 2 || d == -2)) castles.push_back(Texts({m})[0]);
  }
  EXPECT_EQ(castles, Split(GetParam().expected)) << GetParam().fen;
  // The stored-move test agrees with the generator.
  for (const char* text : {"e1g1", "e1c1", "e8g8", "e8c8"}) {
    Move m = MoveOf(text);
    if (MovePiece(m) != kKing || (side ? text[1] != '1' : text[1] != '8')) continue;
    EXPECT_EQ(IsMovePseudoLegal(Root(), 0, side, m) == 1, Contains(castles, text))
        << GetParam().fen << " " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Castling,
    ::testing::Values(CastlingCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1 e1c1"},
                      CastlingCase{"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8 e8c8"},
                      CastlingCase{"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq -", ""},
                      CastlingCase{"r3k2r/8/8/8/8/8/8/R3K2R w Qk -", "e1c1"},
                      // In check: neither side.
                      CastlingCase{"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq -", ""},
                      // f1 attacked: king side refused; d1 free.
                      CastlingCase{"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq -", "e1c1"},
                      // g1 (landing square) attacked.
                      CastlingCase{"r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq -", "e1c1"},
                      // c1 attacked: queen side refused.
                      CastlingCase{"r3k2r/8/8/8/8/8/2r5/R3K2R w KQkq -", "e1g1"},
                      // Only b1 attacked: both allowed.
                      CastlingCase{"r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq -", "e1g1 e1c1"},
                      CastlingCase{"r3k2r/1R6/8/8/8/8/8/4K3 b kq -", "e8g8 e8c8"},
                      CastlingCase{"r3k2r/8/8/8/8/8/8/4K1R1 b kq -", "e8c8"}));

TEST(StoredMove, RefusedWhenThePositionNoLongerFits) {
  int side = SetUpFen("r3k2r/p1p5/8/3pP3/8/1n6/P3P3/R3K1NR w KQkq d6");
  struct {
    Move move;
    int expected;
  } cases[] = {
      {PackMove(Sq("e5"), Sq("d6"), kPawn, kPawn), 1},  // en passant
      {PackMove(Sq("e5"), Sq("e6"), kPawn), 1},
      {PackMove(Sq("e2"), Sq("e4"), kPawn), 1},
      {PackMove(Sq("a2"), Sq("a4"), kPawn), 1},
      {PackMove(Sq("a1"), Sq("a2"), kRook), 0},  // own man on target
      {PackMove(Sq("g1"), Sq("f3"), kKnight), 1},
      {PackMove(Sq("g1"), Sq("e2"), kKnight), 0},  // occupied by own pawn
      {PackMove(Sq("f1"), Sq("f3"), kKnight), 0},  // no knight there
      {PackMove(Sq("g1"), Sq("f3"), kBishop), 0},  // wrong kind on from
      {PackMove(Sq("a1"), Sq("a3"), kRook), 0},    // slide crosses a2
      {PackMove(Sq("h1"), Sq("h8"), kRook, kRook), 1},
      {PackMove(Sq("h1"), Sq("h8"), kRook, kQueen), 0},  // stored captured kind differs
      {PackMove(Sq("h1"), Sq("h7"), kRook, kPawn), 0},   // h7 is empty
      {PackMove(Sq("a2"), Sq("b3"), kPawn, kKnight), 1},
      {PackMove(Sq("a2"), Sq("b3"), kPawn, kBishop), 0},
      {PackMove(Sq("e5"), Sq("f6"), kPawn, kPawn), 0},  // no en passant onto f6
      {PackMove(Sq("e1"), Sq("g1"), kKing), 0},         // g1 occupied
      {PackMove(Sq("e1"), Sq("c1"), kKing), 0},         // c1 covered by the knight
      {PackMove(Sq("e1"), Sq("e2"), kKing), 0},
      {PackMove(Sq("a8"), Sq("a7"), kRook), 0},  // not White's man
      {0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMovePseudoLegal(Root(), 0, side, c.move), c.expected) << Texts({c.move})[0];
  }
  // A double push blocked on its first square, and a single push onto a man.
  side = SetUpFen("4k3/8/8/8/8/4n3/4P3/4K3 w - -");
  EXPECT_EQ(IsMovePseudoLegal(Root(), 0, side, PackMove(Sq("e2"), Sq("e4"), kPawn)), 0);
  EXPECT_EQ(IsMovePseudoLegal(Root(), 0, side, PackMove(Sq("e2"), Sq("e3"), kPawn)), 0);
  // A right lost since the move was stored.
  side = SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w Qkq -");
  EXPECT_EQ(IsMovePseudoLegal(Root(), 0, side, PackMove(Sq("e1"), Sq("g1"), kKing)), 0);
  EXPECT_EQ(IsMovePseudoLegal(Root(), 0, side, PackMove(Sq("e1"), Sq("c1"), kKing)), 1);
  // An en passant capture stored for another ply's square.
  side = SetUpFen("4k3/8/8/3pP3/8/8/8/4K3 w - -");
  EXPECT_EQ(IsMovePseudoLegal(Root(), 0, side, PackMove(Sq("e5"), Sq("d6"), kPawn, kPawn)), 0);
}

// Evasions: the generated texts, compared as a set.
std::vector<std::string> SortedEvasions(const char* fen) {
  int side = SetUpFen(fen);
  std::vector<std::string> texts = Texts(Evasions(Root(), 0, side));
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::vector<std::string> Sorted(const std::string& text) {
  std::vector<std::string> words = Split(text);
  std::sort(words.begin(), words.end());
  return words;
}

TEST(Evasions, DoubleCheckGivesOnlyKingMoves) {
  // Rook e8 and knight d3 both check e1: the bishop could take the knight
  // against a single check, but only king steps answer a double one.
  EXPECT_EQ(SortedEvasions("4r1k1/8/8/8/8/3n4/8/1B2K3 w - -"), Sorted("e1d1 e1d2 e1f1"));
  // Rook e8 and pawn d5 check e4: e3 lies behind the king on the rook's
  // line and is refused, while f3 behind it on the pawn's diagonal is fine.
  EXPECT_EQ(SortedEvasions("4r1k1/8/8/3p4/4K3/8/8/8 w - -"),
            Sorted("e4d3 e4f3 e4d4 e4f4 e4d5 e4f5"));
  // Bishop a5 and rook h1 check e1: d1 is behind the king on the rook's line.
  EXPECT_EQ(SortedEvasions("6k1/8/8/b7/8/8/8/4K2r w - -"), Sorted("e1e2 e1f2"));
}

TEST(Evasions, KnightCheckIsAnsweredByKingStepsAndCaptures) {
  // Nothing can take the knight f3; the king avoids d2, which it covers.
  EXPECT_EQ(SortedEvasions("4k3/8/8/8/8/5n2/8/R1B1K3 w - -"), Sorted("e1d1 e1e2 e1f1 e1f2"));
  // The rook takes it; h2 stays covered.
  EXPECT_EQ(SortedEvasions("4k3/8/8/8/8/5n2/8/5RK1 w - -"), Sorted("f1f3 g1f2 g1g2 g1h1"));
}

TEST(Evasions, KingMayNotRetreatAlongTheCheckingRank) {
  EXPECT_EQ(SortedEvasions("4k3/8/8/8/8/8/8/r3K3 w - -"), Sorted("e1d2 e1e2 e1f2"));
}

TEST(Evasions, PinnedMenDoNotInterpose) {
  // Knight e2 pinned on the e-file; the bishop b4 checks along b4-c3-d2.
  EXPECT_EQ(SortedEvasions("4r1k1/8/8/8/1b6/8/4N3/4K3 w - -"), Sorted("e1d1 e1f1 e1f2"));
  // Unpinned, the same knight interposes on c3.
  EXPECT_EQ(SortedEvasions("6k1/8/8/8/1b6/8/4N3/4K3 w - -"), Sorted("e1d1 e1f1 e1f2 e2c3"));
}

TEST(Evasions, CheckingDoublePushIsTakenEnPassant) {
  SetUpFen("8/3p4/8/4P3/4K3/8/8/k7 b - -");
  ApplyGameMove(Root(), MoveOf("d7d5"), 0);
  ASSERT_EQ(Root()->ply_state[0].enpassant, Sq("d6"));
  ASSERT_TRUE(InCheck(Root(), 1));
  std::vector<Move> evasions = Evasions(Root(), 0, 1);
  std::vector<std::string> texts = Texts(evasions);
  EXPECT_TRUE(Contains(texts, "e5d6"));
  EXPECT_TRUE(Contains(texts, "e4d5"));
  for (Move m : evasions) {
    if (MoveFrom(m) == Sq("e5")) {
      EXPECT_EQ(MoveCaptured(m), kPawn);
    }
  }
  EXPECT_EQ(LegalSubset(Root(), 0, 1, evasions.data(), evasions.data() + evasions.size()).size(),
            texts.size());
}

TEST(Evasions, LastRankAnswersGiveAllFourPromotions) {
  // Rook a8 checks e8: b7 interposes on b8 or takes on a8, queen first.
  int side = SetUpFen("r3K3/1P6/8/8/8/8/8/k7 w - -");
  std::vector<std::string> pawn;
  for (const std::string& t : Texts(Evasions(Root(), 0, side)))
    if (t.rfind("b7", 0) == 0) pawn.push_back(t);
  EXPECT_EQ(pawn, Split("b7b8q b7b8r b7b8b b7b8n b7a8q b7a8r b7a8b b7a8n"));
}

TEST(Evasions, OnlyTheCheckerAndTheLineAreTargets) {
  // Bishop b4 checks e1. The rook h3 could take the knight h4, which is no
  // answer; it can only interpose on c3.
  std::vector<std::string> evasions = SortedEvasions("6k1/8/8/8/1b5n/7R/8/4K3 w - -");
  std::vector<std::string> rook;
  for (const std::string& t : evasions)
    if (t.rfind("h3", 0) == 0) rook.push_back(t);
  EXPECT_EQ(rook, Split("h3c3"));
}

TEST(PinTests, AllFormsAgree) {
  // The knight f1 is pinned by the rook h1; the bishop d2 is not pinned,
  // since b5 is not on its line to the king.
  SetUpFen("6k1/8/8/1b6/8/8/3B4/4KN1r w - -");
  EXPECT_EQ(IsPinnedAgainstKing(Root(), 1, Sq("f1")), 1);
  EXPECT_EQ(IsPinnedAgainstWhiteKing(Root(), Sq("f1"), 1), 1);
  EXPECT_EQ(IsPinnedAgainstWhiteKing(Root(), Sq("f1"), -1), 1);
  EXPECT_EQ(IsPinnedAgainstWhiteKing(Root(), Sq("f1"), 8), 0);
  EXPECT_EQ(IsPinnedAgainstWhiteKing(Root(), Sq("f1"), 3), 0);
  EXPECT_EQ(IsPinnedAgainstKing(Root(), 1, Sq("d2")), 0);
  // A bishop pins along a diagonal, a rook does not.
  SetUpFen("6k1/8/8/8/8/2b5/3P4/4K3 w - -");
  EXPECT_EQ(IsPinnedAgainstKing(Root(), 1, Sq("d2")), 1);
  SetUpFen("6k1/8/8/8/8/2r5/3P4/4K3 w - -");
  EXPECT_EQ(IsPinnedAgainstKing(Root(), 1, Sq("d2")), 0);
  // Black's king, with the line given.
  SetUpFen("4k3/4n3/8/8/8/8/8/4QK2 b - -");
  EXPECT_EQ(IsPinnedAgainstBlackKing(Root(), Sq("e7"), -8), 1);
  EXPECT_EQ(IsPinnedAgainstKing(Root(), 0, Sq("e7")), 1);
}

TEST(SquaresBetween, AlongLinesOnly) {
  EXPECT_EQ(FindSquaresBetween(direction[Sq("a1")][Sq("h8")], Sq("h8"), Sq("a1")),
            squares_between[Sq("a1")][Sq("h8")]);
  Bitboard d1_to_d8 = FindSquaresBetween(8, Sq("d8"), Sq("d1"));
  EXPECT_EQ(CountBits(d1_to_d8), 6);
  EXPECT_TRUE(d1_to_d8 & set_mask[Sq("d2")]);
  EXPECT_FALSE(d1_to_d8 & set_mask[Sq("d8")]);
  EXPECT_EQ(FindSquaresBetween(1, Sq("e4"), Sq("d4")), 0u);  // neighbours
  EXPECT_EQ(FindSquaresBetween(0, Sq("e4"), Sq("a1")), 0u);
  EXPECT_EQ(FindSquaresBetween(5, Sq("e4"), Sq("a1")), 0u);
}

}  // namespace
