// The index functions of the tables without pawns over whole sets of legal
// positions: distinct indices inside each king pair's interval, and at the
// last king pair the highest index one below the catalogue's entry count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tablebases/index/entry_counts.h"
#include "tablebases/index/index.h"
#include "tablebases/index_support.h"
#include "tablebases/placement.h"
#include "tools/tb_positions.h"

namespace {

using tbpositions::Man;
using tbpositions::Position;

// Calls f for every legal placement of the men after the kings, like men on
// increasing squares.
template <typename F>
void ForEachPlacement(Position& p, const std::vector<Man>& men, size_t i, uint64_t occupied,
                      int side, F& f) {
  if (i == men.size()) {
    if (tbpositions::Legal(p, men, side)) f(p);
    return;
  }
  const Man& m = men[i];
  int start = 0;
  if (i > 2 && men[i - 1].group == m.group && men[i - 1].kind == m.kind)
    start = p.at(men[i - 1]) + 1;
  for (int s = start; s < 64; ++s) {
    if (occupied >> s & 1) continue;
    p.at(m) = s;
    ForEachPlacement(p, men, i + 1, occupied | uint64_t{1} << s, side, f);
  }
}

struct Interval {
  uint64_t low, high;
};

// The indices of king pair kp of a table side without pawns.
Interval PairInterval(int n, int side, int kp) {
  const TablebaseDescriptor& d = tablebase_catalogue[n];
  TableMaterial m = MaterialOf(n);
  GroupMen mover = m.group[side];
  uint64_t scheme = d.entries[side] + EntryShortfall(n, side);
  if (mover.total == 0) {
    uint64_t radix = scheme / kPawnlessKingPairs;
    return {kp * radix, (kp + 1) * radix};
  }
  KindList k = PlacedKinds(mover);
  const uint32_t* base;
  uint64_t total;
  if (k.size == 1) {
    base = SinglePlacementBase[kWithoutPawns][k.kind[0]];
    total = SinglePlacementTotal[kWithoutPawns][k.kind[0]];
  } else if (k.size == 2) {
    base = PairPlacementBase[kWithoutPawns][PairSlot(k.kind[0], k.kind[1])];
    total = PairPlacementTotal[kWithoutPawns][PairSlot(k.kind[0], k.kind[1])];
  } else {
    base = TriplePlacementBase[kWithoutPawns][TripleSlot(k.kind[0], k.kind[1], k.kind[2])];
    total = TriplePlacementTotal[kWithoutPawns][TripleSlot(k.kind[0], k.kind[1], k.kind[2])];
  }
  uint64_t radix = scheme / total;
  EXPECT_EQ(radix * total, scheme);
  uint64_t high = kp + 1 < kPawnlessKingPairs ? base[kp + 1] : total;
  return {base[kp] * radix, high * radix};
}

struct PairCheck {
  uint64_t positions = 0, outside = 0, repeated = 0, highest = 0;
};

// Every legal position of the table side with the mover's king on K and the
// other king on k (squares already in the normalised frame).
PairCheck CheckKingPair(int n, int side, int K, int k) {
  const TablebaseDescriptor& d = tablebase_catalogue[n];
  std::vector<Man> men = tbpositions::MenOf(n);
  Interval interval = PairInterval(n, side, PawnlessKingPairIndex[K][k]);
  std::vector<uint64_t> seen((interval.high - interval.low + 63) / 64);
  PairCheck check;
  Position p = tbpositions::EmptyPosition();
  p.list[side].square[kKingSlot] = K;
  p.list[1 - side].square[kKingSlot] = k;
  auto visit = [&](const Position& q) {
    uint64_t index = d.index_function[side](q.list[0], q.list[1], kNoEnPassant, 0);
    ++check.positions;
    if (index < interval.low || index >= interval.high) {
      ++check.outside;
      return;
    }
    uint64_t at = index - interval.low;
    if (seen[at / 64] >> (at % 64) & 1) ++check.repeated;
    seen[at / 64] |= uint64_t{1} << (at % 64);
    if (index > check.highest) check.highest = index;
  };
  ForEachPlacement(p, men, 2, uint64_t{1} << K | uint64_t{1} << k, side, visit);
  return check;
}

void CheckLastKingPair(int n, int side) {
  const int d4 = 27, h8 = 63;
  PairCheck c = CheckKingPair(n, side, d4, h8);
  const char* name = kTableNames[n];
  EXPECT_GT(c.positions, 0u) << name;
  EXPECT_EQ(c.outside, 0u) << name << " side " << side;
  EXPECT_EQ(c.repeated, 0u) << name << " side " << side;
  EXPECT_EQ(c.highest + 1, tablebase_catalogue[n].entries[side]) << name << " side " << side;
}

// Table sides without pawns of up to six men; a symmetric table's second
// side is its first.
std::vector<std::pair<int, int>> PawnlessSides(int lowest, int highest) {
  std::vector<std::pair<int, int>> sides;
  for (int n = lowest; n <= highest; ++n) {
    TableMaterial m = MaterialOf(n);
    if (m.pawns) continue;
    sides.push_back({n, 0});
    if (!m.symmetric) sides.push_back({n, 1});
  }
  return sides;
}

class IndexRanges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildPlacementTables(); }
};

// Sides of up to four men, and one five-man side of each shape; the tests
// named Slow below take every five-man side and samples of six men (they are
// left out of the sanitizer builds).
TEST_F(IndexRanges, LastKingPairUpToFourMen) {
  for (auto [n, side] : PawnlessSides(1, 35)) CheckLastKingPair(n, side);
  for (const char* name : {"kqrkr", "krbnk"})
    for (int side = 0; side < 2; ++side) CheckLastKingPair(TableNumber(name), side);
}

TEST_F(IndexRanges, SlowLastKingPairFiveMen) {
  for (auto [n, side] : PawnlessSides(36, 145)) CheckLastKingPair(n, side);
}

TEST_F(IndexRanges, SlowLastKingPairSixMenSampled) {
  // Per group a table whose data ends short of its range and one that does
  // not.
  const char* tables[] = {"kbbkbb", "kqqkbn", "knnnkn", "kqrbkq"};
  for (const char* name : tables) {
    int n = TableNumber(name);
    CheckLastKingPair(n, 0);
    if (!MaterialOf(n).symmetric) CheckLastKingPair(n, 1);
  }
}

// Every six-man side without pawns: set OSTRAK_LONG_TESTS=1 (about a minute).
TEST_F(IndexRanges, SlowLastKingPairSixMenAll) {
  if (std::getenv("OSTRAK_LONG_TESTS") == nullptr) GTEST_SKIP() << "set OSTRAK_LONG_TESTS=1";
  for (auto [n, side] : PawnlessSides(146, 440)) CheckLastKingPair(n, side);
}

struct KingPair {
  const char* K;
  const char* k;
};
// The first pair, pairs on the diagonal, a knight's move apart, and others.
const KingPair kSampledPairs[] = {{"a1", "c1"}, {"b2", "g7"}, {"c3", "e4"}, {"c3", "h8"},
                                  {"d4", "f6"}, {"c1", "b3"}, {"d2", "h5"}, {"a1", "h1"}};

void CheckSampledPairs(int lowest, int highest, int pairs) {
  for (auto [n, side] : PawnlessSides(lowest, highest)) {
    for (int i = 0; i < pairs; ++i) {
      const KingPair& pair = kSampledPairs[i];
      PairCheck c = CheckKingPair(n, side, SquareOf(pair.K), SquareOf(pair.k));
      EXPECT_GT(c.positions, 0u);
      EXPECT_EQ(c.outside, 0u) << kTableNames[n] << " side " << side << " " << pair.K << pair.k;
      EXPECT_EQ(c.repeated, 0u) << kTableNames[n] << " side " << side << " " << pair.K << pair.k;
    }
  }
}

TEST_F(IndexRanges, SampledKingPairsUpToFourMen) {
  CheckSampledPairs(1, 35, 8);
}

// Five-man sides: the first pair, one on the diagonal, one a knight's move apart.
TEST_F(IndexRanges, SlowSampledKingPairsFiveMen) {
  CheckSampledPairs(36, 145, 3);
}

}  // namespace
