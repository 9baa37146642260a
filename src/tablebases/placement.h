// Placement tables of the tablebase index functions: for every kind of placed
// man the number of each square it may take around a reference king, how
// many such squares there are, the numbering of the king pairs, and, per king
// pair and combination of placed kinds, how many placements all earlier king
// pairs take. The king-pair numberings are constants; the rest is built once
// by BuildPlacementTables and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>

// The kind of a placed man. A man may not stand on the reference king's
// square nor where it would attack that king by contact, a knight jump or a
// pawn capture; pawns keep to ranks 2 to 7. A FreePawn only avoids the king's
// square (its reference king is its own).
enum PlacementKind : int { FreePawn = 0, Pawn = 1, Knight = 2, Bishop = 3, Rook = 4, Queen = 5 };
constexpr int kPlacementKinds = 6;

constexpr int kPawnKingPairs = 1806;     // mover's king on files a-d
constexpr int kPawnlessKingPairs = 462;  // mover's king in the triangle a1-d1-d4
constexpr int16_t kNoKingPair = 4000;    // a king pair that cannot occur
constexpr uint8_t kNoOrdinal = 255;      // a square the kind may not take

constexpr int SquareFile(int square) {
  return square & 7;
}
constexpr int SquareRank(int square) {
  return square >> 3;
}
constexpr int SquareDistance(int a, int b) {
  int df = SquareFile(a) - SquareFile(b), dr = SquareRank(a) - SquareRank(b);
  df = df < 0 ? -df : df;
  dr = dr < 0 ? -dr : dr;
  return df > dr ? df : dr;
}

// Whether a man of the kind may stand on s with the reference king on r.
constexpr bool PlacementAllowed(int kind, int r, int s) {
  if (s == r) return false;
  int df = SquareFile(s) - SquareFile(r), dr = SquareRank(s) - SquareRank(r);
  df = df < 0 ? -df : df;
  dr = dr < 0 ? -dr : dr;
  switch (kind) {
    case FreePawn:
      return s >= 8 && s < 56;
    case Pawn:
      if (s < 8 || s >= 56) return false;
      if (SquareFile(s) != 0 && r == s + 7) return false;
      if (SquareFile(s) != 7 && r == s + 9) return false;
      return true;
    case Knight:
      return !((df == 1 && dr == 2) || (df == 2 && dr == 1));
    case Bishop:
      return !(df == 1 && dr == 1);
    case Rook:
      return df + dr != 1;
    default:
      return df > 1 || dr > 1;
  }
}

// Squares the mover's king may take after normalisation.
constexpr bool KingSquareNormalised(bool pawns, int square) {
  return pawns ? SquareFile(square) <= 3
               : SquareFile(square) <= 3 && SquareRank(square) <= SquareFile(square);
}

// King pair numbers [mover's king][other king], kNoKingPair where the pair
// cannot occur: the pairs that remain after normalisation, numbered in square
// order of the mover's king, then of the other king; without pawns a mover's
// king on the diagonal a1-d4 has the other king on or below the diagonal.
typedef std::array<std::array<int16_t, 64>, 64> KingPairTable;
constexpr KingPairTable NumberKingPairs(bool pawns) {
  KingPairTable table{};
  int16_t next = 0;
  for (int K = 0; K < 64; ++K) {
    for (int k = 0; k < 64; ++k) {
      table[K][k] = kNoKingPair;
      if (!KingSquareNormalised(pawns, K) || SquareDistance(K, k) <= 1) continue;
      if (!pawns && SquareFile(K) == SquareRank(K) && SquareFile(k) < SquareRank(k)) continue;
      table[K][k] = next++;
    }
  }
  return table;
}
inline constexpr KingPairTable PawnKingPairIndex = NumberKingPairs(true);
inline constexpr KingPairTable PawnlessKingPairIndex = NumberKingPairs(false);

// Base arrays come in two variants: over the king pairs of tables with pawns
// and over those of tables without.
enum PlacementVariant : int { kWithoutPawns = 0, kWithPawns = 1 };

// Slots of the kind combinations in the base arrays, kinds sorted from the
// highest (i >= j >= k).
constexpr int PairSlot(int i, int j) {
  return i * (i + 1) / 2 + j;
}
constexpr int TripleSlot(int i, int j, int k) {
  return i * (i + 1) * (i + 2) / 6 + j * (j + 1) / 2 + k;
}
constexpr int kPairSlots = 21;
constexpr int kTripleSlots = 56;

// [kind][reference king][square]: the square's number among the squares the
// kind may take, counted in square order; kNoOrdinal where it may not.
extern uint8_t FreeSquareOrdinal[kPlacementKinds][64][64];
// [kind][reference king]: how many squares the kind may take.
extern uint8_t FreeSquareCount[kPlacementKinds][64];

// [variant][combination][king pair]: the placements of the combination's men
// over all king pairs numbered below; the totals over all king pairs.
extern uint32_t SinglePlacementBase[2][kPlacementKinds][kPawnKingPairs];
extern uint32_t PairPlacementBase[2][kPairSlots][kPawnKingPairs];
extern uint32_t TriplePlacementBase[2][kTripleSlots][kPawnKingPairs];
extern uint32_t SinglePlacementTotal[2][kPlacementKinds];
extern uint32_t PairPlacementTotal[2][kPairSlots];
extern uint32_t TriplePlacementTotal[2][kTripleSlots];

extern bool placement_tables_built;

// Builds every table above on the first call; later calls do nothing. The
// index functions may be called only after it.
void BuildPlacementTables();
