// Small square-set helpers shared by the pawn-structure and passed-pawn terms.
// W is the side: true for White, false for Black; "ahead" is toward W's
// promotion rank and relative ranks count from W's first rank.
#pragma once

#include <bit>

#include "core/pawn_entry.h"
#include "evaluation/squares.h"
#include "position/init.h"
#include "position/position.h"

namespace pawn_detail {

using eval_squares::Bit;
using eval_squares::kFileA;
using eval_squares::kFileH;
constexpr uint8_t FileBit(int file) {
  return static_cast<uint8_t>(0x80 >> file);
}

// The file set (a-file 0x80) of the squares of a set.
inline uint8_t FileSetOf(Bitboard set) {
  set |= set >> 32;
  set |= set >> 16;
  set |= set >> 8;
  return static_cast<uint8_t>(set & 0xFF);
}

template <bool W>
inline Bitboard Own(const Position& pos) {
  return W ? pos.w_pawn : pos.b_pawn;
}
template <bool W>
inline int Ahead(int square) {
  return W ? square + 8 : square - 8;
}
template <bool W>
inline int Behind(int square) {
  return W ? square - 8 : square + 8;
}
template <bool W>
inline int RelRank(int square) {
  return W ? RankOf(square) : 7 - RankOf(square);
}
// The most advanced square of a non-empty set: the highest for White, the
// lowest for Black.  Callers test the set for emptiness first.
template <bool W>
inline int MostAdvanced(Bitboard set) {
  return W ? 63 - std::countr_zero(set) : std::countl_zero(set);
}
// Squares ahead of the square on its own file.
template <bool W>
inline Bitboard FrontSpan(int square) {
  return W ? ray_north[square] : ray_south[square];
}
// Squares ahead on the own and both adjacent files.
template <bool W>
inline Bitboard PassedMask(int square) {
  return W ? span_above[square] : span_below[square];
}
// Beside on the same rank and diagonally behind.
template <bool W>
inline Bitboard SupportSquares(int square) {
  return W ? adjacent_same_or_below[square] : adjacent_same_or_above[square];
}
// Adjacent files, on the ranks behind.
template <bool W>
inline Bitboard RearAdjacent(int square) {
  return W ? adjacent_below[square] : adjacent_above[square];
}
// The squares from which a pawn of side W attacks the square.
template <bool W>
inline Bitboard AttackersFrom(int square) {
  return W ? pawn_attacks_down[square] : pawn_attacks_up[square];
}

// A pawn entry read from the shared table is taken only when its pawn file
// sets are those of the board and its passed and candidate files name files
// that hold pawns of that side.  This keeps an entry torn by two writers (or
// a stale one) from being used; a cleared slot fits a board without pawns.
inline bool PawnEntryFitsBoard(const PawnHashEntry& entry, const Position& pos) {
  const uint8_t white = FileSetOf(pos.w_pawn), black = FileSetOf(pos.b_pawn);
  return entry.white_pawn_files == white && entry.black_pawn_files == black &&
         !((entry.white_passed_files | entry.white_candidate_files) & ~white) &&
         !((entry.black_passed_files | entry.black_candidate_files) & ~black);
}

}  // namespace pawn_detail
