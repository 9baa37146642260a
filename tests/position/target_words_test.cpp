// The move words of a man's target set: made all at once (where the
// processor allows) they equal, word for word and in order, the words made
// one target at a time, and nothing is written past the list's new end.
#include "position/target_words.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr Move kGuard = 0xdeadbeef;
constexpr TargetWordsOf kQuiet{false, false};
constexpr TargetWordsOf kCapture{true, false};
constexpr TargetWordsOf kPawnPush{false, true};
constexpr TargetWordsOf kPawnCapture{true, true};

#ifdef OSTRAK_VECTOR_TARGETS

// A board of men that side W can take (pawns to queens) on random squares,
// with empty squares between: the only men that a capture set can hold.
std::vector<int8_t> RandomBoard(std::mt19937_64& random, int W) {
  const int8_t kinds[] = {0, 0, 0, kPawn, kKnight, kBishop, kRook, kQueen};
  std::vector<int8_t> board(64);
  for (int8_t& square : board) {
    const int8_t kind = kinds[random() % sizeof(kinds)];
    square = static_cast<int8_t>(W ? -kind : kind);
  }
  return board;
}

// A random set of at most `most` squares.
Bitboard RandomTargets(std::mt19937_64& random, int most) {
  const int count = static_cast<int>(random() % (most + 1));
  Bitboard set = 0;
  while (std::popcount(set) < count) set |= Bitboard{1} << (random() % 64);
  return set;
}

template <int W, TargetWordsOf how, bool many>
void ExpectSameWords(std::mt19937_64& random, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    const std::vector<int8_t> board = RandomBoard(random, W);
    const Bitboard targets = RandomTargets(random, many ? 32 : 16);
    const Move base = how.pawn ? Move(static_cast<Move>(-8)) + (Move(kPawn) << 12)
                               : Move(random() % 64) + (Move(1 + random() % 7) << 12);
    std::vector<Move> one(40, kGuard), together(40, kGuard);
    Move* one_end = AddTargetWordsOneByOne<W, how>(board.data(), one.data(), base, targets);
    Move* together_end =
        AddTargetWordsTogether<W, how, many>(board.data(), together.data(), base, targets);
    ASSERT_EQ(one_end - one.data(), std::popcount(targets));
    ASSERT_EQ(together_end - together.data(), std::popcount(targets));
    ASSERT_EQ(together, one) << "targets " << std::hex << targets;
  }
}

TEST(TargetWords, TogetherEqualsOneByOneForEveryKindOfSet) {
  std::mt19937_64 random(20261227);
  ExpectSameWords<1, kQuiet, false>(random, 2000);
  ExpectSameWords<0, kQuiet, false>(random, 2000);
  ExpectSameWords<1, kCapture, false>(random, 2000);
  ExpectSameWords<0, kCapture, false>(random, 2000);
  ExpectSameWords<1, kQuiet, true>(random, 2000);
  ExpectSameWords<0, kCapture, true>(random, 2000);
  ExpectSameWords<1, kPawnPush, false>(random, 2000);
  ExpectSameWords<0, kPawnPush, false>(random, 2000);
  ExpectSameWords<1, kPawnCapture, false>(random, 2000);
  ExpectSameWords<0, kPawnCapture, false>(random, 2000);
}

#endif

// The one-at-a-time form against words worked out by hand: White's highest
// square first, Black's lowest first; the captured kind from the board, and a
// pawn's empty capture target (en passant) a pawn.
TEST(TargetWords, OneByOneOrderAndFields) {
  // Black men on e5 (a rook) and d4 (a knight) for White to take, and the
  // same kinds in White's colour for Black.
  std::vector<int8_t> board(64, 0), white_men(64, 0);
  board[36] = -kRook;
  board[27] = -kKnight;
  white_men[36] = kRook;
  white_men[27] = kKnight;
  const Bitboard e5_d4 = (Bitboard{1} << (63 - 36)) | (Bitboard{1} << (63 - 27));
  Move list[4];
  const Move base = Move(12) + (Move(kQueen) << 12);  // a queen on e2
  Move* end = AddTargetWordsOneByOne<1, kCapture>(board.data(), list, base, e5_d4);
  ASSERT_EQ(end, list + 2);
  EXPECT_EQ(list[0], PackMove(12, 36, kQueen, kRook));
  EXPECT_EQ(list[1], PackMove(12, 27, kQueen, kKnight));
  end = AddTargetWordsOneByOne<0, kCapture>(white_men.data(), list, base, e5_d4);
  ASSERT_EQ(end, list + 2);
  EXPECT_EQ(list[0], PackMove(12, 27, kQueen, kKnight));
  EXPECT_EQ(list[1], PackMove(12, 36, kQueen, kRook));

  // White pawns taking toward the h-file (from = to - 9): onto e5's rook and
  // onto the empty f6, en passant.
  const Bitboard e5_f6 = (Bitboard{1} << (63 - 36)) | (Bitboard{1} << (63 - 45));
  const Move pawn_base = Move(static_cast<Move>(-9)) + (Move(kPawn) << 12);
  end = AddTargetWordsOneByOne<1, kPawnCapture>(board.data(), list, pawn_base, e5_f6);
  ASSERT_EQ(end, list + 2);
  EXPECT_EQ(list[0], PackMove(36, 45, kPawn, kPawn));
  EXPECT_EQ(list[1], PackMove(27, 36, kPawn, kRook));
}

}  // namespace
