// The size of each table side's index range, computed at compile time from
// the same scheme as the index functions: the number of placements of the
// mover's men (or king pairs) times the radices of the other side's plain
// men, plus the block of en passant positions where both sides have pawns.
#pragma once

#include <array>
#include <cstdint>

#include "tablebases/index/table_material.h"
#include "tablebases/placement.h"

namespace index_count {

// How many squares the kind may take around the reference king r: those of
// its area (ranks 2 to 7 for pawns) less r and the squares from which it
// would attack r, all within two files and ranks of r.
constexpr int AllowedCount(int kind, int r) {
  const bool pawn = kind == FreePawn || kind == Pawn;
  int count = pawn ? 48 : 64;
  for (int dr = -2; dr <= 2; ++dr) {
    for (int df = -2; df <= 2; ++df) {
      int file = SquareFile(r) + df, rank = SquareRank(r) + dr;
      if (file < 0 || file > 7 || rank < 0 || rank > 7) continue;
      int s = rank * 8 + file;
      if ((!pawn || (s >= 8 && s < 56)) && !PlacementAllowed(kind, r, s)) --count;
    }
  }
  return count;
}

// Placements of men of the kinds a >= b >= c (the first `men` of them) over
// all king pairs of the variant: the PlacementTotal of their base array.
constexpr uint64_t CountPlacementTotal(int variant, int men, int a, int b, int c) {
  const int kinds[3] = {a, b, c};
  uint64_t sum = 0;
  for (int K = 0; K < 64; ++K) {
    if (!KingSquareNormalised(variant == kWithPawns, K)) continue;
    for (int k = 0; k < 64; ++k) {
      if (SquareDistance(K, k) <= 1) continue;
      if (variant == kWithoutPawns && SquareFile(K) == SquareRank(K) &&
          SquareFile(k) < SquareRank(k))
        continue;
      uint64_t size = 1;
      for (int i = 0; i < men;) {
        int j = i;
        while (j < men && kinds[j] == kinds[i]) ++j;
        size *= Choose(AllowedCount(kinds[i], k) - PlacementAllowed(kinds[i], k, K), j - i);
        i = j;
      }
      sum += size;
    }
  }
  return sum;
}

template <int variant, int men, int a, int b, int c>
inline constexpr uint64_t kPlacementTotal = CountPlacementTotal(variant, men, a, b, c);

template <int variant, const KindList& kinds>
constexpr uint64_t PlacementTotalOf() {
  return kPlacementTotal<variant, kinds.size, kinds.kind[0], kinds.kind[1], kinds.kind[2]>;
}

// The product of the radices of the other side's plain pieces; `earlier`
// counts the men that come before every one of them besides the earlier
// plain pieces.
constexpr uint64_t PlainPieceRadices(PlainOrder order, const GroupMen& other, int earlier) {
  uint64_t product = 1;
  for (int kind = Knight; kind <= Queen; ++kind) {
    if (other.men[kind] == 0) continue;
    int e = earlier;
    for (int before = Knight; before <= Queen; ++before)
      if (other.men[before] > 0 && PlainPieceEarlier(order, other, before, kind))
        e += other.men[before];
    product *= Choose(64 - e, other.men[kind]);
  }
  return product;
}

template <const GroupMen& g>
inline constexpr KindList kPieceKinds = [] {
  GroupMen pieces = g;
  pieces.men[Pawn] = 0;
  return PlacedKinds(pieces);
}();

template <int table, int side>
struct SchemeCount {
  static constexpr TableMaterial material = MaterialOf(table);
  static constexpr GroupMen mover = material.group[side];
  static constexpr GroupMen other = material.group[1 - side];
  static constexpr int variant = material.pawns ? kWithPawns : kWithoutPawns;
  static constexpr KindList placed = PlacedKinds(mover);

  static constexpr uint64_t Ordinary() {
    uint64_t main;
    if constexpr (mover.total > 0) {
      main = PlacementTotalOf<variant, placed>();
    } else if constexpr (other.pawns > 0) {
      main = kPlacementTotal<kWithPawns, other.pawns, FreePawn, FreePawn, FreePawn>;
    } else {
      main = kPawnlessKingPairs;
    }
    uint64_t plain = PlainPieceRadices(material.order, other, 2 + mover.total + other.pawns);
    if constexpr (mover.total > 0) plain *= Choose(48 - mover.pawns, other.pawns);
    return main * plain;
  }

  // En passant positions: the values of the mover's pieces (or the king
  // pairs), the other side's men but the pawn that made the double step, the
  // mover's pawns but the capturer, and the 14 capture codes.
  static constexpr uint64_t EnPassant() {
    if constexpr (mover.pawns == 0 || other.pawns == 0) {
      return 0;
    } else {
      uint64_t pep = kPawnKingPairs;
      if constexpr (mover.pieces > 0) pep = PlacementTotalOf<kWithPawns, kPieceKinds<mover>>();
      uint64_t others = Choose(48 - 3 - mover.pawns, other.pawns - 1) *
                        PlainPieceRadices(material.order, other, 2 + mover.total + other.pawns + 2);
      return pep * others * Choose(44, mover.pawns - 1) * 14;
    }
  }

  static constexpr uint64_t value =
      material.symmetric && side == 1 ? SchemeCount<table, 0>::value : Ordinary() + EnPassant();
};

}  // namespace index_count
