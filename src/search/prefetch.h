// Guesses at the keys of the position after a move, made before the move is
// made, so that the search can ask for the position's transposition bucket
// and pawn hash slot early.  They are used for prefetching only: a new en
// passant square and lost castling rights are left out, and an en passant
// victim is keyed on the target square, so a few guesses are wrong, which
// costs only a wasted load.
#pragma once

#include "evaluation/evaluation.h"
#include "position/init.h"
#include "position/position.h"
#include "search/search.h"

// The hash key after move, by the side wtm, from the node at ply.
inline uint64_t KeyAfterMove(const SearchBlock* block, int ply, Move move, int wtm) {
  const int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  const int promotion = MovePromotion(move);
  uint64_t key = block->pos.hash_key ^ piece_keys[wtm][piece][from] ^
                 piece_keys[wtm][promotion ? promotion : piece][to] ^
                 piece_keys[!wtm][MoveCaptured(move)][to];
  const int enpassant = block->ply_state[ply].enpassant;
  if (enpassant) key ^= enpassant_keys[enpassant];
  return key;
}

// The pawn hash key after a move that moves or takes a pawn (for other
// moves it stays as it is).
inline uint64_t PawnKeyAfterMove(const Position& pos, Move move, int wtm) {
  const int from = MoveFrom(move), to = MoveTo(move);
  uint64_t key = pos.pawn_hash_key;
  if (MoveCaptured(move) == kPawn) key ^= piece_keys[!wtm][kPawn][to];
  if (MovePiece(move) == kPawn) {
    key ^= piece_keys[wtm][kPawn][from];
    if (!MovePromotion(move)) key ^= piece_keys[wtm][kPawn][to];
  }
  return key;
}

// Asks for the pawn hash slot after a move that moves or takes a pawn; other
// moves keep the structure, whose slot is in use already.
inline void PrefetchPawnSlotAfterMove(const Position& pos, Move move, int wtm) {
  if (MoveCaptured(move) == kPawn || MovePiece(move) == kPawn)
    __builtin_prefetch(PawnHashSlot(PawnKeyAfterMove(pos, move, wtm)));
}
