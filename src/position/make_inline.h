// Making and unmaking the most common moves, inline in the callers: quiet
// moves of a man other than the king. Captures, promotions, en passant and
// king moves go to the out-of-line paths of make.cpp.
#pragma once

#include "core/records.h"
#include "position/init.h"
#include "position/position.h"
#include "position/sides.h"

// Flips the rotated bits of two squares: the from and to squares of a move
// (a capture's target bits are set again afterwards).
inline void ToggleRotated(Position* p, int from, int to) {
  p->occupied_rl90 ^= set_mask_rl90[from] ^ set_mask_rl90[to];
  p->occupied_rl45 ^= set_mask_rl45[from] ^ set_mask_rl45[to];
  p->occupied_rr45 ^= set_mask_rr45[from] ^ set_mask_rr45[to];
}

// Flips `bits` in the boards of a man of side W and kind `kind`, not the
// king: its kind board and the slider boards it belongs to. One call moves a
// man between two squares, or puts one on or takes one off a square.
template <int W>
[[gnu::always_inline]] inline void ToggleMan(Position* p, int kind, Bitboard bits) {
  switch (kind) {
    case kPawn:
      PawnsOf<W>(p) ^= bits;
      break;
    case kKnight:
      KnightsOf<W>(p) ^= bits;
      break;
    case kBishop:
      BishopsOf<W>(p) ^= bits;
      p->bishops_queens ^= bits;
      break;
    case kRook:
      RooksOf<W>(p) ^= bits;
      p->rooks_queens ^= bits;
      break;
    default:
      QueensOf<W>(p) ^= bits;
      p->bishops_queens ^= bits;
      p->rooks_queens ^= bits;
      break;
  }
}

// Castling rights of side `side` on the next ply that a rook leaving or
// taken on `square` ends: the queen side's from its a-file corner, the king
// side's from its h-file corner.
template <int side>
inline void EndCastlingAtCorner(PlyState* next, uint64_t& key, int square) {
  int8_t& castle = CastleOf<side>(next);
  if (castle <= 0) return;
  const int queen_corner = side ? 0 : 56;
  if (square == queen_corner && (castle & 2)) {
    castle &= 1;
    key ^= castle_keys[side ? kCastleWhiteQueen : kCastleBlackQueen];
  } else if (square == queen_corner + 7 && (castle & 1)) {
    castle &= 2;
    key ^= castle_keys[side ? kCastleWhiteKing : kCastleBlackKing];
  }
}

// Starts the next ply's state as a copy of this ply's and saves both keys
// for the take-back; returns the hash key with the old en passant square,
// which the move ends, taken out.
inline uint64_t StartNextPly(SearchBlock* block, int ply) {
  PlyState* next = &block->ply_state[ply + 1];
  *next = block->ply_state[ply];
  uint64_t key = block->pos.hash_key;
  block->saved_hash_key[ply] = key;
  block->saved_pawn_hash_key[ply] = block->pos.pawn_hash_key;
  if (next->enpassant) {
    key ^= enpassant_keys[next->enpassant];
    next->enpassant = 0;
  }
  return key;
}

// The keys of the position before the move at `ply`, saved by StartNextPly.
inline void RestoreKeys(SearchBlock* block, int ply) {
  block->pos.hash_key = block->saved_hash_key[ply];
  block->pos.pawn_hash_key = block->saved_pawn_hash_key[ply];
}

// The moves made and taken back inline: quiet moves of a man other than the
// king, most of all moves. The rest go out of line.
inline bool IsInlineMove(Move move) {
  return MoveCaptureOrPromotion(move) == 0 && MovePiece(move) != kKing;
}

template <int W>
void ApplyMoveOutOfLine(SearchBlock* block, int ply, Move move);
template <int W>
void RetractMoveOutOfLine(SearchBlock* block, int ply, Move move);

template <int W>
inline void ApplyMoveOf(SearchBlock* block, int ply, Move move) {
  if (!IsInlineMove(move)) {
    ApplyMoveOutOfLine<W>(block, ply, move);
    return;
  }
  Position* p = &block->pos;
  PlyState* next = &block->ply_state[ply + 1];
  uint64_t key = StartNextPly(block, ply);
  if (next->rule_50 != 255) next->rule_50++;

  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  const Bitboard from_to = set_mask[from] | set_mask[to];
  ToggleRotated(p, from, to);
  OccupiedOf<W>(p) ^= from_to;
  key ^= piece_keys[W][piece][from] ^ piece_keys[W][piece][to];
  ToggleMan<W>(p, piece, from_to);
  if (piece == kPawn) {
    p->pawn_hash_key ^= piece_keys[W][kPawn][from] ^ piece_keys[W][kPawn][to];
    // A double push records its en passant square only when an enemy pawn
    // can use it.
    if ((W ? to - from : from - to) == 16 && (squares_beside[to] & PawnsOf<!W>(p))) {
      const int passed = W ? to - 8 : to + 8;
      next->enpassant = static_cast<uint8_t>(passed);
      key ^= enpassant_keys[passed];
    }
    next->rule_50 = 0;
  } else if (piece == kRook) {
    EndCastlingAtCorner<W>(next, key, from);
  }
  p->board[from] = 0;
  p->board[to] = static_cast<int8_t>(kSign<W> * piece);
  p->hash_key = key;
}

template <int W>
inline void RetractMoveOf(SearchBlock* block, int ply, Move move) {
  if (!IsInlineMove(move)) {
    RetractMoveOutOfLine<W>(block, ply, move);
    return;
  }
  Position* p = &block->pos;
  RestoreKeys(block, ply);
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  const Bitboard from_to = set_mask[from] | set_mask[to];
  ToggleRotated(p, from, to);
  OccupiedOf<W>(p) ^= from_to;
  ToggleMan<W>(p, piece, from_to);
  p->board[to] = 0;
  p->board[from] = static_cast<int8_t>(kSign<W> * piece);
}
