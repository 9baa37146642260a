// Builds the placement tables once per run.
#include "tablebases/placement.h"

uint8_t FreeSquareOrdinal[kPlacementKinds][64][64];
uint8_t FreeSquareCount[kPlacementKinds][64];
uint32_t SinglePlacementBase[2][kPlacementKinds][kPawnKingPairs];
uint32_t PairPlacementBase[2][kPairSlots][kPawnKingPairs];
uint32_t TriplePlacementBase[2][kTripleSlots][kPawnKingPairs];
uint32_t SinglePlacementTotal[2][kPlacementKinds];
uint32_t PairPlacementTotal[2][kPairSlots];
uint32_t TriplePlacementTotal[2][kTripleSlots];
bool placement_tables_built;

namespace {

void NumberFreeSquares(int kind) {
  for (int r = 0; r < 64; ++r) {
    int n = 0;
    for (int s = 0; s < 64; ++s) {
      FreeSquareOrdinal[kind][r][s] = kNoOrdinal;
      if (PlacementAllowed(kind, r, s)) FreeSquareOrdinal[kind][r][s] = (uint8_t)n++;
    }
    FreeSquareCount[kind][r] = (uint8_t)n;
  }
}

uint64_t Choose(uint64_t n, int m) {
  if (m == 2) return n * (n - 1) / 2;
  if (m == 3) return n * (n - 1) * (n - 2) / 6;
  return n;
}

// Fills base (one entry per king pair) for the men of kinds[0..men-1], sorted
// from the highest kind, and returns the total over all king pairs.
uint32_t CountPlacements(uint32_t* base, const KingPairTable& pairs, int men, const int* kinds) {
  uint64_t sum = 0;
  for (int K = 0; K < 64; ++K) {
    for (int k = 0; k < 64; ++k) {
      int n = pairs[K][k];
      if (n == kNoKingPair) continue;
      base[n] = (uint32_t)sum;
      // Like kinds form one group chosen together; the size is the product
      // over the groups.
      uint64_t size = 1;
      for (int i = 0; i < men;) {
        int j = i;
        while (j < men && kinds[j] == kinds[i]) ++j;
        int kind = kinds[i];
        uint64_t radix = FreeSquareCount[kind][k] - (FreeSquareOrdinal[kind][k][K] != kNoOrdinal);
        size *= Choose(radix, j - i);
        i = j;
      }
      sum += size;
    }
  }
  return (uint32_t)sum;
}

void BuildCombination(int variant, int men, int i, int j, int k) {
  const KingPairTable& pairs = variant == kWithPawns ? PawnKingPairIndex : PawnlessKingPairIndex;
  const int kinds[3] = {i, j, k};
  if (men == 1)
    SinglePlacementTotal[variant][i] =
        CountPlacements(SinglePlacementBase[variant][i], pairs, 1, kinds);
  else if (men == 2)
    PairPlacementTotal[variant][PairSlot(i, j)] =
        CountPlacements(PairPlacementBase[variant][PairSlot(i, j)], pairs, 2, kinds);
  else
    TriplePlacementTotal[variant][TripleSlot(i, j, k)] =
        CountPlacements(TriplePlacementBase[variant][TripleSlot(i, j, k)], pairs, 3, kinds);
}

}  // namespace

void BuildPlacementTables() {
  if (placement_tables_built) return;
  placement_tables_built = true;
  for (int kind = 0; kind < kPlacementKinds; ++kind) NumberFreeSquares(kind);
  // FreePawn combines only with itself; the variant without pawns has only
  // the pieces.
  for (int i = 0; i < kPlacementKinds; ++i) {
    BuildCombination(kWithPawns, 1, i, 0, 0);
    if (i >= Knight) BuildCombination(kWithoutPawns, 1, i, 0, 0);
    for (int j = i == FreePawn ? FreePawn : Pawn; j <= i; ++j) {
      BuildCombination(kWithPawns, 2, i, j, 0);
      if (j >= Knight) BuildCombination(kWithoutPawns, 2, i, j, 0);
      for (int k = i == FreePawn ? FreePawn : Pawn; k <= j; ++k) {
        if (k >= Knight) BuildCombination(kWithoutPawns, 3, i, j, k);
        BuildCombination(kWithPawns, 3, i, j, k);
      }
    }
  }
}
