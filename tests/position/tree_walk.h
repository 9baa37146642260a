// Helpers shared by the move-generation tests: the legal move list of a
// node, the perft leaf count, square names and a rebuild of every derived
// field of a position from its board.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "evaluation/evaluation.h"
#include "position/init.h"
#include "position/position.h"
#include "support/engine.h"

namespace tree_walk {

inline SearchBlock* Root() {
  return shared->block[0];
}

inline int Sq(const char* name) {
  return (name[1] - '1') * 8 + (name[0] - 'a');
}

inline bool InCheck(SearchBlock* block, int side) {
  return IsSquareAttacked(block, KingSquare(block->pos, side), !side) != 0;
}

// The pseudo-legal moves of a node the way the search takes them: evasions
// when in check, else captures followed by quiet moves.
inline Move* GenerateNodeMoves(SearchBlock* block, int ply, int side, Move* list) {
  if (InCheck(block, side)) return GenerateEvasionMoves(block, ply, side, list);
  Move* end = GenerateCaptureMoves(block, ply, side, list);
  return GenerateQuietMoves(block, ply, side, end);
}

// Leaves of the legal move tree of the given depth below the node.
inline uint64_t Perft(SearchBlock* block, int ply, int depth, int side) {
  Move moves[256];
  Move* end = GenerateNodeMoves(block, ply, side, moves);
  uint64_t leaves = 0;
  for (Move* m = moves; m < end; m++) {
    ApplyMove(block, ply, *m, side);
    if (!InCheck(block, side)) leaves += depth > 1 ? Perft(block, ply + 1, depth - 1, !side) : 1;
    RetractMove(block, ply, *m, side);
  }
  return leaves;
}

// The legal subset of a list of pseudo-legal moves, sorted.
inline std::vector<Move> LegalSubset(SearchBlock* block, int ply, int side, const Move* begin,
                                     const Move* end) {
  std::vector<Move> legal;
  for (const Move* m = begin; m < end; m++) {
    ApplyMove(block, ply, *m, side);
    if (!InCheck(block, side)) legal.push_back(*m);
    RetractMove(block, ply, *m, side);
  }
  std::sort(legal.begin(), legal.end());
  return legal;
}

inline std::vector<Move> Captures(SearchBlock* block, int ply, int side) {
  Move moves[256];
  return std::vector<Move>(moves, GenerateCaptureMoves(block, ply, side, moves));
}
inline std::vector<Move> Quiets(SearchBlock* block, int ply, int side) {
  Move moves[256];
  return std::vector<Move>(moves, GenerateQuietMoves(block, ply, side, moves));
}
inline std::vector<Move> Evasions(SearchBlock* block, int ply, int side) {
  Move moves[256];
  return std::vector<Move>(moves, GenerateEvasionMoves(block, ply, side, moves));
}

// A move written as from-to squares with an optional promotion letter, e.g.
// "e2e4" or "b7a8q"; piece and captured kind are read off the root board.
inline Move MoveOf(const std::string& text, int ply = 0) {
  SearchBlock* block = Root();
  int from = Sq(text.c_str()), to = Sq(text.c_str() + 2);
  int piece = std::abs(block->pos.board[from]);
  int captured = std::abs(block->pos.board[to]);
  if (piece == kPawn && captured == 0 && (to - from) % 8 != 0) captured = kPawn;
  int promotion = 0;
  if (text.size() > 4) {
    switch (text[4]) {
      case 'q':
        promotion = kQueen;
        break;
      case 'r':
        promotion = kRook;
        break;
      case 'b':
        promotion = kBishop;
        break;
      case 'n':
        promotion = kKnight;
        break;
    }
  }
  return PackMove(from, to, piece, captured, promotion);
}

// Every field that making moves keeps, recomputed from the board and the ply
// state alone. A castled side (negative value) counts as holding no rights.
inline Position RebuildFromBoard(const int8_t board[64], const PlyState& state) {
  Position r{};
  for (int s = 0; s < 64; s++) {
    int code = board[s];
    r.board[s] = static_cast<int8_t>(code);
    if (!code) continue;
    int kind = code < 0 ? -code : code;
    bool white = code > 0;
    Bitboard bit = set_mask[s];
    (white ? r.w_occupied : r.b_occupied) |= bit;
    r.occupied_rl90 |= set_mask_rl90[s];
    r.occupied_rl45 |= set_mask_rl45[s];
    r.occupied_rr45 |= set_mask_rr45[s];
    r.hash_key ^= PieceKey(code, s);
    r.TotalPieces++;
    int sign = white ? 1 : -1;
    switch (kind) {
      case kPawn:
        (white ? r.w_pawn : r.b_pawn) |= bit;
        r.pawn_hash_key ^= PieceKey(code, s);
        (white ? r.white_pawns : r.black_pawns)++;
        r.material_evaluation += sign * pawn_value;
        break;
      case kKnight:
      case kBishop:
        (kind == kKnight ? (white ? r.w_knight : r.b_knight) : (white ? r.w_bishop : r.b_bishop)) |=
            bit;
        if (kind == kBishop) r.bishops_queens |= bit;
        (white ? r.white_pieces : r.black_pieces) += 3;
        r.minors += sign;
        r.material_evaluation += sign * (kind == kKnight ? knight_value : bishop_value);
        break;
      case kRook:
        (white ? r.w_rook : r.b_rook) |= bit;
        r.rooks_queens |= bit;
        (white ? r.white_pieces : r.black_pieces) += 5;
        r.majors += sign;
        r.material_evaluation += sign * rook_value;
        break;
      case kQueen:
        (white ? r.w_queen : r.b_queen) |= bit;
        r.rooks_queens |= bit;
        r.bishops_queens |= bit;
        (white ? r.white_pieces : r.black_pieces) += 9;
        r.majors += 2 * sign;
        r.material_evaluation += sign * queen_value;
        break;
      case kKing:
        (white ? r.white_king : r.black_king) = static_cast<int8_t>(s);
        break;
    }
  }
  if (state.enpassant) r.hash_key ^= enpassant_keys[state.enpassant];
  auto lacks = [](int castle, int bit) { return castle <= 0 || !(castle & bit); };
  if (lacks(state.castle_white, 1)) r.hash_key ^= castle_keys[kCastleWhiteKing];
  if (lacks(state.castle_white, 2)) r.hash_key ^= castle_keys[kCastleWhiteQueen];
  if (lacks(state.castle_black, 1)) r.hash_key ^= castle_keys[kCastleBlackKing];
  if (lacks(state.castle_black, 2)) r.hash_key ^= castle_keys[kCastleBlackQueen];
  return r;
}

// Field-by-field comparison of a kept position with its rebuild.
inline ::testing::AssertionResult SamePosition(const Position& kept, const Position& built) {
#define OSTRAK_SAME(field)               \
  if (kept.field != built.field)         \
    return ::testing::AssertionFailure() \
           << #field " kept " << +kept.field << " rebuilt " << +built.field;
  OSTRAK_SAME(w_occupied)
  OSTRAK_SAME(b_occupied)
  OSTRAK_SAME(occupied_rl90)
  OSTRAK_SAME(occupied_rl45)
  OSTRAK_SAME(occupied_rr45)
  OSTRAK_SAME(rooks_queens)
  OSTRAK_SAME(bishops_queens)
  OSTRAK_SAME(w_pawn)
  OSTRAK_SAME(w_knight)
  OSTRAK_SAME(w_bishop)
  OSTRAK_SAME(w_rook)
  OSTRAK_SAME(w_queen)
  OSTRAK_SAME(b_pawn)
  OSTRAK_SAME(b_knight)
  OSTRAK_SAME(b_bishop)
  OSTRAK_SAME(b_rook)
  OSTRAK_SAME(b_queen)
  OSTRAK_SAME(hash_key)
  OSTRAK_SAME(pawn_hash_key)
  OSTRAK_SAME(material_evaluation)
  OSTRAK_SAME(white_king)
  OSTRAK_SAME(black_king)
  OSTRAK_SAME(white_pieces)
  OSTRAK_SAME(white_pawns)
  OSTRAK_SAME(black_pieces)
  OSTRAK_SAME(black_pawns)
  OSTRAK_SAME(TotalPieces)
  OSTRAK_SAME(minors)
  OSTRAK_SAME(majors)
#undef OSTRAK_SAME
  for (int s = 0; s < 64; s++) {
    if (kept.board[s] != built.board[s])
      return ::testing::AssertionFailure() << "board[" << s << "] differs";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tree_walk
