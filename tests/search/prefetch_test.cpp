// The key guesses the search prefetches with, before a move is made.
#include "search/prefetch.h"

#include <cstdlib>
#include <fstream>

#include "search/search_fixture.h"

namespace {

// Every legal move of the perft suite positions: the pawn key guess is exact
// for every move but an en passant capture, and the full key guess for every
// move that neither moves a king or rook, takes on a corner, pushes a pawn two
// squares nor takes en passant; most moves are guessed exactly.
TEST(PrefetchKeys, GuessesMatchTheKeysAfterTheMove) {
  std::ifstream in(TestDataPath("perftsuite.epd"));
  std::string line;
  int moves = 0, exact = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::string fen = line.substr(0, line.find(';'));
    ResetSearchTables();
    int side = SetUpRoot(fen);
    SearchBlock* b = Root();
    for (Move m : LegalMoves(b, 1, side)) {
      const int from = MoveFrom(m), to = MoveTo(m), piece = MovePiece(m);
      const bool en_passant = piece == kPawn && MoveCaptured(m) && b->pos.board[to] == 0;
      const bool plain = !en_passant && piece != kKing && piece != kRook &&
                         !(piece == kPawn && std::abs(to - from) == 16) && to != 0 && to != 7 &&
                         to != 56 && to != 63;
      const uint64_t key = KeyAfterMove(b, 1, m, side);
      const uint64_t pawn_key = PawnKeyAfterMove(b->pos, m, side);
      ApplyMove(b, 1, m, side);
      if (!en_passant) {
        EXPECT_EQ(pawn_key, b->pos.pawn_hash_key) << fen << " move " << m;
      }
      if (plain) {
        EXPECT_EQ(key, b->pos.hash_key) << fen << " move " << m;
      }
      moves++;
      exact += key == b->pos.hash_key;
      RetractMove(b, 1, m, side);
    }
  }
  ASSERT_GT(moves, 1000);
  EXPECT_GT(exact, moves / 2);
}

}  // namespace
