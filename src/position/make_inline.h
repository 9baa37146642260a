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

template <int W>
void ApplyMoveOutOfLine(SearchBlock* block, int ply, Move move);
template <int W>
void RetractMoveOutOfLine(SearchBlock* block, int ply, Move move);

template <int W>
inline void ApplyMoveOf(SearchBlock* block, int ply, Move move) {
  // Quiet moves of a man other than the king, most of all moves, are made
  // here with few registers; captures, promotions and king moves out of line.
  if (MoveCaptureOrPromotion(move) != 0 || MovePiece(move) == kKing) {
    ApplyMoveOutOfLine<W>(block, ply, move);
    return;
  }
  Position* p = &block->pos;
  PlyState* next = &block->ply_state[ply + 1];
  *next = block->ply_state[ply];
  uint64_t key = p->hash_key;
  block->saved_hash_key[ply] = key;
  block->saved_pawn_hash_key[ply] = p->pawn_hash_key;
  if (next->enpassant) {
    key ^= enpassant_keys[next->enpassant];
    next->enpassant = 0;
  }
  if (next->rule_50 != 255) next->rule_50++;

  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  const Bitboard from_to = set_mask[from] | set_mask[to];
  ToggleRotated(p, from, to);
  OccupiedOf<W>(p) ^= from_to;
  key ^= piece_keys[W][piece][from] ^ piece_keys[W][piece][to];
  switch (piece) {
    case kPawn:
      PawnsOf<W>(p) ^= from_to;
      p->pawn_hash_key ^= piece_keys[W][kPawn][from] ^ piece_keys[W][kPawn][to];
      // A double push records its en passant square only when an enemy pawn
      // can use it.
      if ((W ? to - from : from - to) == 16 && (squares_beside[to] & PawnsOf<!W>(p))) {
        const int passed = W ? to - 8 : to + 8;
        next->enpassant = static_cast<uint8_t>(passed);
        key ^= enpassant_keys[passed];
      }
      next->rule_50 = 0;
      break;
    case kKnight:
      KnightsOf<W>(p) ^= from_to;
      break;
    case kBishop:
      BishopsOf<W>(p) ^= from_to;
      p->bishops_queens ^= from_to;
      break;
    case kRook: {
      RooksOf<W>(p) ^= from_to;
      p->rooks_queens ^= from_to;
      int8_t& castle = CastleOf<W>(next);
      if (castle > 0) {
        const int queen_corner = W ? 0 : 56;
        if (from == queen_corner && (castle & 2)) {
          castle &= 1;
          key ^= castle_keys[W ? kCastleWhiteQueen : kCastleBlackQueen];
        } else if (from == queen_corner + 7 && (castle & 1)) {
          castle &= 2;
          key ^= castle_keys[W ? kCastleWhiteKing : kCastleBlackKing];
        }
      }
      break;
    }
    default:
      QueensOf<W>(p) ^= from_to;
      p->bishops_queens ^= from_to;
      p->rooks_queens ^= from_to;
      break;
  }
  p->board[from] = 0;
  p->board[to] = static_cast<int8_t>(kSign<W> * piece);
  p->hash_key = key;
}

template <int W>
inline void RetractMoveOf(SearchBlock* block, int ply, Move move) {
  // Most moves are quiet moves of a man other than the king; they are taken
  // back here with few registers, the rest out of line.
  if (MoveCaptureOrPromotion(move) != 0 || MovePiece(move) == kKing) {
    RetractMoveOutOfLine<W>(block, ply, move);
    return;
  }
  Position* p = &block->pos;
  p->hash_key = block->saved_hash_key[ply];
  p->pawn_hash_key = block->saved_pawn_hash_key[ply];
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  const Bitboard from_to = set_mask[from] | set_mask[to];
  ToggleRotated(p, from, to);
  OccupiedOf<W>(p) ^= from_to;
  switch (piece) {
    case kPawn:
      PawnsOf<W>(p) ^= from_to;
      break;
    case kKnight:
      KnightsOf<W>(p) ^= from_to;
      break;
    case kBishop:
      BishopsOf<W>(p) ^= from_to;
      p->bishops_queens ^= from_to;
      break;
    case kRook:
      RooksOf<W>(p) ^= from_to;
      p->rooks_queens ^= from_to;
      break;
    default:
      QueensOf<W>(p) ^= from_to;
      p->bishops_queens ^= from_to;
      p->rooks_queens ^= from_to;
      break;
  }
  p->board[to] = 0;
  p->board[from] = static_cast<int8_t>(kSign<W> * piece);
}
