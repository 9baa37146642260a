/*
 * Checks the placement tables against figures that can be worked out by hand. The tables are
 * filled once for the suite and then shared as globals by the tests, which read them without
 * changing them. The checks go from the free squares around one king, through the numbering of
 * king pairs, to the running bases and totals for one, two and three men. The totals are also
 * compared with those from CountPlacementTotal, and a last test builds the tables again and
 * expects identical bytes.
 */
#include "tablebases/placement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tablebases/index/index_count.h"

namespace {

// Squares run from a1 = 0 along the ranks to h8 = 63, so "e5" gives 4 + 8 * 4 = 36. The name must
// be a lower-case file letter and a rank digit, as nothing is checked.
int Sq(const char* name) {
  return (name[0] - 'a') + 8 * (name[1] - '1');
}

class Placement : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so a test that is filtered to run alone still
  // finds the tables filled.
  static void SetUpTestSuite() { BuildPlacementTables(); }
};

TEST_F(Placement, OrdinalsAndCounts) {
  EXPECT_EQ(FreeSquareOrdinal[Pawn][Sq("e5")][Sq("d4")], kNoOrdinal);
  EXPECT_EQ(FreeSquareOrdinal[Pawn][Sq("e5")][Sq("f4")], kNoOrdinal);
  EXPECT_NE(FreeSquareOrdinal[FreePawn][Sq("e5")][Sq("d4")], kNoOrdinal);
  EXPECT_EQ(FreeSquareOrdinal[Knight][Sq("a1")][Sq("b1")], 0);
  // The ordinal counts the free squares before this one. For a king on a1 these are b1 to h1,
  // seven squares. The king's own square and the knight's checking squares b3 and c2 are left out,
  // which gives the count of 61 below.
  EXPECT_EQ(FreeSquareOrdinal[Knight][Sq("a1")][Sq("a2")], 7);
  EXPECT_EQ(FreeSquareCount[Knight][Sq("a1")], 61);
  for (int kind = 0; kind < kPlacementKinds; ++kind) {
    for (int r = 0; r < 64; ++r) EXPECT_EQ(FreeSquareOrdinal[kind][r][r], kNoOrdinal);
  }
  for (int r = 0; r < 64; ++r) {
    int rank = SquareRank(r), file = SquareFile(r);
    bool edge_file = file == 0 || file == 7, edge_rank = rank == 0 || rank == 7;
    bool corner = edge_file && edge_rank, edge = edge_file || edge_rank;
    bool centre = file >= 2 && file <= 5 && rank >= 2 && rank <= 5;
    for (int s = 0; s < 64; ++s) {
      if (s < 8 || s >= 56) {
        EXPECT_EQ(FreeSquareOrdinal[FreePawn][r][s], kNoOrdinal);
        EXPECT_EQ(FreeSquareOrdinal[Pawn][r][s], kNoOrdinal);
      }
    }
    EXPECT_EQ(FreeSquareCount[FreePawn][r], edge_rank ? 48 : 47);
    // A king on ranks 2 to 7 takes one of the 48 pawn squares, and a pawn may not stand where it
    // attacks the king from the rank below. On rank 2 those squares lie on rank 1, where no pawn
    // stands, so 47 remain. On rank 8 the king takes no pawn square but loses one or two attacking
    // ones. In between both apply: 48 - 1 - 2 = 45 away from the edge files.
    int pawn = rank == 0   ? 48
               : rank == 1 ? 47
               : rank == 7 ? (edge_file ? 47 : 46)
                           : (edge_file ? 46 : 45);
    EXPECT_EQ(FreeSquareCount[Pawn][r], pawn) << r;
    if (corner) {
      EXPECT_EQ(FreeSquareCount[Knight][r], 61);
    }
    if (centre) {
      EXPECT_EQ(FreeSquareCount[Knight][r], 55);
    }
    // For the line pieces just the squares next to the king are excluded, since farther checks
    // depend on what stands between. A bishop thus loses 1, 2 or 4 squares besides the king's own,
    // a rook 2, 3 or 4 and a queen 3, 5 or 8.
    EXPECT_EQ(FreeSquareCount[Bishop][r], corner ? 62 : edge ? 61 : 59);
    EXPECT_EQ(FreeSquareCount[Rook][r], corner ? 61 : edge ? 60 : 59);
    EXPECT_EQ(FreeSquareCount[Queen][r], corner ? 60 : edge ? 58 : 55);
  }
}

TEST_F(Placement, KingPairNumbers) {
  struct Start {
    const char* king;
    int first;
  };
  // With pawns the first king keeps to files a to d. Each start is the previous one plus the
  // squares not touching that king: a1 leaves 64 - 4 = 60, b1 leaves 64 - 6 = 58, hence 60 and
  // 118.
  const Start pawn_starts[] = {{"a1", 0},   {"b1", 60},  {"c1", 118},
                               {"d1", 176}, {"a2", 234}, {"d8", 1748}};
  // Without pawns the first king keeps to the triangle a1, d1, d4. When it stands on the long
  // diagonal, the second king must be on or below that diagonal too: 36 squares less a1, b1 and b2
  // leave 33 for a1.
  const Start pawnless_starts[] = {{"a1", 0},   {"b1", 33},  {"c1", 91},  {"d1", 149}, {"b2", 207},
                                   {"c2", 237}, {"d2", 292}, {"c3", 347}, {"d3", 377}, {"d4", 432}};
  auto first_of = [](const KingPairTable& t, int K) {
    int best = 100000;
    for (int k = 0; k < 64; ++k)
      if (t[K][k] != kNoKingPair && t[K][k] < best) best = t[K][k];
    return best;
  };
  for (const Start& s : pawn_starts) EXPECT_EQ(first_of(PawnKingPairIndex, Sq(s.king)), s.first);
  for (const Start& s : pawnless_starts)
    EXPECT_EQ(first_of(PawnlessKingPairIndex, Sq(s.king)), s.first);
  EXPECT_EQ(PawnKingPairIndex[Sq("d8")][Sq("h8")], 1805);
  EXPECT_EQ(PawnlessKingPairIndex[Sq("d4")][Sq("h8")], 461);
  // Pairs quoted by the worked index examples.
  EXPECT_EQ(PawnKingPairIndex[Sq("c2")][Sq("f6")], 383);
  EXPECT_EQ(PawnKingPairIndex[Sq("b7")][Sq("g3")], 1429);
  EXPECT_EQ(PawnKingPairIndex[Sq("d1")][Sq("e6")], 214);
  EXPECT_EQ(PawnKingPairIndex[Sq("b1")][Sq("h8")], 117);
  EXPECT_EQ(PawnKingPairIndex[Sq("a8")][Sq("g1")], 1578);
  EXPECT_EQ(PawnlessKingPairIndex[Sq("a1")][Sq("c2")], 6);
  EXPECT_EQ(PawnlessKingPairIndex[Sq("b2")][Sq("f5")], 228);
  EXPECT_EQ(PawnlessKingPairIndex[Sq("a1")][Sq("e5")], 23);
  // This pair is legal on the board, but b3 lies above the diagonal while the first king is on it,
  // so only its mirror image a1, c2 has a number. The next pair has none because the kings touch.
  EXPECT_EQ(PawnlessKingPairIndex[Sq("a1")][Sq("b3")], kNoKingPair);
  EXPECT_EQ(PawnlessKingPairIndex[Sq("a1")][Sq("b2")], kNoKingPair);
  EXPECT_EQ(PawnKingPairIndex[Sq("e1")][Sq("a8")], kNoKingPair);
  int pawn = 0, pawnless = 0;
  for (int K = 0; K < 64; ++K) {
    for (int k = 0; k < 64; ++k) {
      pawn += PawnKingPairIndex[K][k] != kNoKingPair;
      pawnless += PawnlessKingPairIndex[K][k] != kNoKingPair;
    }
  }
  EXPECT_EQ(pawn, kPawnKingPairs);
  EXPECT_EQ(pawnless, kPawnlessKingPairs);
}

TEST_F(Placement, Totals) {
  const int W = kWithPawns, N = kWithoutPawns;
  // The first figure can be checked by hand: 1806 pairs times 48 pawn squares is 86688, and each
  // king stands on ranks 2 to 7 in 1338 pairs, so 86688 - 2 * 1338 = 84012.
  const uint32_t singles_with[] = {84012, 81664, 102748, 106500, 105684, 100212};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(SinglePlacementTotal[W][i], singles_with[i]) << i;
  const uint32_t singles_without[] = {26282, 27243, 27036, 25635};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SinglePlacementTotal[N][Knight + i], singles_without[i]);
  struct Pair {
    int variant, i, j;
    uint32_t total;
  };
  // Two men of one kind count once, not in both orders. For free pawns 106 king pairs leave 48
  // squares, 724 leave 47 and 976 leave 46: 106 * 1128 + 724 * 1081 + 976 * 1035 = 1912372.
  const Pair pairs[] = {
      {W, FreePawn, FreePawn, 1912372}, {W, Pawn, Pawn, 1806671},    {W, Knight, Pawn, 4648581},
      {W, Knight, Knight, 2874826},     {W, Bishop, Pawn, 4817128},  {W, Bishop, Knight, 6062284},
      {W, Bishop, Bishop, 3087990},     {W, Rook, Pawn, 4779624},    {W, Rook, Knight, 6014436},
      {W, Rook, Bishop, 6233400},       {W, Rook, Rook, 3039726},    {W, Queen, Pawn, 4533584},
      {W, Queen, Knight, 5706344},      {W, Queen, Bishop, 5912880}, {W, Queen, Rook, 5866128},
      {W, Queen, Queen, 2732826},       {N, Knight, Knight, 735304}, {N, Bishop, Knight, 1550621},
      {N, Bishop, Bishop, 789885},      {N, Rook, Knight, 1538479},  {N, Rook, Bishop, 1594560},
      {N, Rook, Rook, 777639},          {N, Queen, Knight, 1459616}, {N, Queen, Bishop, 1512507},
      {N, Queen, Rook, 1500642},        {N, Queen, Queen, 699072},
  };
  for (const Pair& p : pairs)
    EXPECT_EQ(PairPlacementTotal[p.variant][PairSlot(p.i, p.j)], p.total) << p.i << p.j;
  struct Triple {
    int variant, i, j, k;
    uint32_t total;
  };
  const Triple triples[] = {
      {W, FreePawn, FreePawn, FreePawn, 28388716}, {W, Pawn, Pawn, Pawn, 26061704},
      {W, Rook, Bishop, Knight, 354930000},        {N, Knight, Knight, Knight, 13486227},
      {N, Queen, Queen, Queen, 12489057},          {N, Rook, Bishop, Knight, 90787360},
      {W, Knight, Pawn, Pawn, 102898651},          {N, Bishop, Bishop, Knight, 44983620},
      {W, Queen, Queen, Queen, 48822000},          {N, Queen, Rook, Bishop, 88558020},
  };
  for (const Triple& t : triples)
    EXPECT_EQ(TriplePlacementTotal[t.variant][TripleSlot(t.i, t.j, t.k)], t.total);
}

// The entry counts take their totals from the same rules at compile time.
TEST_F(Placement, TotalsAgreeWithTheEntryCountRules) {
  using index_count::CountPlacementTotal;
  for (int i = 0; i < kPlacementKinds; ++i) {
    EXPECT_EQ(SinglePlacementTotal[kWithPawns][i], CountPlacementTotal(kWithPawns, 1, i, 0, 0));
    if (i >= Knight) {
      EXPECT_EQ(SinglePlacementTotal[kWithoutPawns][i],
                CountPlacementTotal(kWithoutPawns, 1, i, 0, 0));
    }
    for (int j = i == FreePawn ? FreePawn : Pawn; j <= i; ++j) {
      EXPECT_EQ(PairPlacementTotal[kWithPawns][PairSlot(i, j)],
                CountPlacementTotal(kWithPawns, 2, i, j, 0));
      for (int k = i == FreePawn ? FreePawn : Pawn; k <= j; ++k) {
        EXPECT_EQ(TriplePlacementTotal[kWithPawns][TripleSlot(i, j, k)],
                  CountPlacementTotal(kWithPawns, 3, i, j, k));
        // The kinds descend from i to k, so testing the smallest one is enough to know that the
        // group has no pawn.
        if (k >= Knight) {
          EXPECT_EQ(TriplePlacementTotal[kWithoutPawns][TripleSlot(i, j, k)],
                    CountPlacementTotal(kWithoutPawns, 3, i, j, k));
        }
      }
    }
  }
}

TEST_F(Placement, BaseArrays) {
  EXPECT_EQ(SinglePlacementBase[kWithoutPawns][Knight][0], 0u);
  // Pair 0 is a1, c1. The second king excludes its own square and four knight squares, and the
  // first king takes one more: 64 - 5 - 1 = 58 placements come before pair 1.
  EXPECT_EQ(SinglePlacementBase[kWithoutPawns][Knight][1], 58u);
  EXPECT_EQ(SinglePlacementBase[kWithoutPawns][Knight][2], 116u);
  EXPECT_EQ(SinglePlacementBase[kWithPawns][Pawn][1], 48u);
  EXPECT_EQ(SinglePlacementBase[kWithPawns][Pawn][2], 96u);
  // Entries the worked index examples read.
  EXPECT_EQ(SinglePlacementBase[kWithPawns][FreePawn][383], 17937u);
  EXPECT_EQ(SinglePlacementBase[kWithPawns][Pawn][1429], 64490u);
  EXPECT_EQ(PairPlacementBase[kWithPawns][PairSlot(Pawn, Pawn)][214], 219690u);
  EXPECT_EQ(SinglePlacementBase[kWithoutPawns][Bishop][6], 361u);
  EXPECT_EQ(PairPlacementBase[kWithoutPawns][PairSlot(Queen, Rook)][228], 738519u);
  EXPECT_EQ(TriplePlacementBase[kWithPawns][TripleSlot(Knight, Pawn, Pawn)][233], 13562485u);
  // With the first king on a1, six pairs have the second king on rank 1, 46 on ranks 2 to 7 and
  // four more on rank 8 come before this one: 10 * 1128 + 46 * 1081 = 61006.
  EXPECT_EQ(PairPlacementBase[kWithPawns][PairSlot(FreePawn, FreePawn)][56], 61006u);
  EXPECT_EQ(TriplePlacementBase[kWithoutPawns][TripleSlot(Bishop, Bishop, Knight)][352], 34191750u);
  EXPECT_EQ(PairPlacementBase[kWithoutPawns][PairSlot(Bishop, Knight)][417], 1397225u);
  EXPECT_EQ(PairPlacementBase[kWithoutPawns][PairSlot(Knight, Knight)][363], 576175u);
  EXPECT_EQ(TriplePlacementBase[kWithoutPawns][TripleSlot(Rook, Bishop, Knight)][232], 45307216u);
  EXPECT_EQ(SinglePlacementBase[kWithoutPawns][Knight][282], 15977u);
  EXPECT_EQ(SinglePlacementBase[kWithoutPawns][Bishop][375], 22099u);
  // Every array grows with the king pair and ends below its total.
  for (int v = 0; v < 2; ++v) {
    int pairs = v == kWithPawns ? kPawnKingPairs : kPawnlessKingPairs;
    for (int i = Knight; i < kPlacementKinds; ++i) {
      // Strict growth means that each king pair has at least one placement, so no two pairs share
      // a base. ASSERT stops at the first break instead of reporting every later entry.
      for (int n = 1; n < pairs; ++n)
        ASSERT_LT(SinglePlacementBase[v][i][n - 1], SinglePlacementBase[v][i][n]);
      ASSERT_LT(SinglePlacementBase[v][i][pairs - 1], SinglePlacementTotal[v][i]);
    }
  }
}

TEST_F(Placement, SecondBuildChangesNothing) {
  // The copies are taken after the suite's own build, so the comparison shows whether a repeated
  // call adds to or reorders what is already there.
  auto ordinals = std::make_unique<uint8_t[]>(sizeof FreeSquareOrdinal);
  auto triples = std::make_unique<uint8_t[]>(sizeof TriplePlacementBase);
  memcpy(ordinals.get(), FreeSquareOrdinal, sizeof FreeSquareOrdinal);
  memcpy(triples.get(), TriplePlacementBase, sizeof TriplePlacementBase);
  BuildPlacementTables();
  EXPECT_EQ(memcmp(ordinals.get(), FreeSquareOrdinal, sizeof FreeSquareOrdinal), 0);
  EXPECT_EQ(memcmp(triples.get(), TriplePlacementBase, sizeof TriplePlacementBase), 0);
  EXPECT_TRUE(placement_tables_built);
}

}  // namespace
