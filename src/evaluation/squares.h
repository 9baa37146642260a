// Square and square-set helpers shared by the evaluation terms (CountBits of
// position.h counts a set). Square s is bit 63 - s; callers pass non-empty
// sets to LowestSquare and HighestSquare.
#pragma once

#include <cstdint>

#include "position/position.h"

namespace eval_squares {

// The set of one square, and the a- and h-files.
constexpr Bitboard Bit(int square) {
  return Bitboard(1) << (63 - square);
}
constexpr Bitboard kFileA = 0x8080808080808080ULL;
constexpr Bitboard kFileH = 0x0101010101010101ULL;

inline int LowestSquare(Bitboard b) {
  return __builtin_clzll(b);
}
inline int HighestSquare(Bitboard b) {
  return 63 - __builtin_ctzll(b);
}

// King distance: the larger of the file and rank distances.
constexpr int ComputeDistance(int a, int b) {
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  if (df < 0) df = -df;
  if (dr < 0) dr = -dr;
  return df > dr ? df : dr;
}
// The king distance of every pair of squares, read by the piece terms at
// every evaluation (one load instead of the arithmetic).
struct DistanceTable {
  uint8_t of[64][64];
};
constexpr DistanceTable MakeDistanceTable() {
  DistanceTable t{};
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) t.of[a][b] = static_cast<uint8_t>(ComputeDistance(a, b));
  return t;
}
inline constexpr DistanceTable kDistanceTable = MakeDistanceTable();
inline int Distance(int a, int b) {
  return kDistanceTable.of[a][b];
}
inline int FileDistance(int a, int b) {
  int d = (a & 7) - (b & 7);
  return d < 0 ? -d : d;
}

}  // namespace eval_squares
