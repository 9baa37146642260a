// Every position of the last king pair of a side of a table with pawns, en
// passant positions included: the indices are distinct, lie in the pair's
// interval (en passant ones at or past the ordinary positions), and the
// largest is one below the catalogue's entry count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "tablebases/catalogue.h"
#include "tablebases/index/index.h"
#include "tablebases/index/index_count.h"
#include "tablebases/pawn_enumeration.h"
#include "tablebases/placement.h"

namespace {

using pawn_test::IndexSet;
using pawn_test::MenOf;
using pawn_test::Position;
using pawn_test::TableMen;
using pawn_test::WalkReport;

// The scheme's ordinary and en passant positions of each member.
struct SchemeCounts {
  uint64_t ordinary[kCatalogueSize][2];
  uint64_t en_passant[kCatalogueSize][2];
};

template <size_t... n>
constexpr SchemeCounts CountAll(std::index_sequence<n...>) {
  SchemeCounts c{};
  ((c.ordinary[n + 1][0] = index_count::SchemeCount<n + 1, 0>::Ordinary(),
    c.ordinary[n + 1][1] = index_count::SchemeCount<n + 1, 1>::Ordinary(),
    c.en_passant[n + 1][0] = index_count::SchemeCount<n + 1, 0>::EnPassant(),
    c.en_passant[n + 1][1] = index_count::SchemeCount<n + 1, 1>::EnPassant()),
   ...);
  return c;
}
const SchemeCounts kCounts = CountAll(std::make_index_sequence<kTableCount>());

// The placements of the given kinds (highest first) before king pair kp and
// up to the pair after it, and over all pairs.
struct Interval {
  uint64_t base, next, total;
};
Interval PairInterval(std::vector<int> kinds, int kp) {
  std::sort(kinds.rbegin(), kinds.rend());
  const uint32_t* base = nullptr;
  uint64_t total = kPawnKingPairs;
  switch (kinds.size()) {
    case 0:
      return {uint64_t(kp), uint64_t(kp) + 1, total};
    case 1:
      base = SinglePlacementBase[kWithPawns][kinds[0]];
      total = SinglePlacementTotal[kWithPawns][kinds[0]];
      break;
    case 2: {
      int slot = PairSlot(kinds[0], kinds[1]);
      base = PairPlacementBase[kWithPawns][slot];
      total = PairPlacementTotal[kWithPawns][slot];
      break;
    }
    default: {
      int slot = TripleSlot(kinds[0], kinds[1], kinds[2]);
      base = TriplePlacementBase[kWithPawns][slot];
      total = TriplePlacementTotal[kWithPawns][slot];
    }
  }
  return {base[kp], kp + 1 < kPawnKingPairs ? base[kp + 1] : total, total};
}

constexpr int kD8 = 59, kH8 = 63;

// Walks one side (first group White, flip 0) for the king pair of the
// mover's king K (files a-d) and the other king k, as the numbering sees
// them.
WalkReport WalkSide(int table, int side, int K = kD8, int k = kH8) {
  const TableMen t = MenOf(table);
  const int mover = side, other = 1 - side;
  const IndexFunction index_of = tablebase_catalogue[table].index_function[side];
  const bool en_passant = t.men[0][1] > 0 && t.men[1][1] > 0;
  // The ordinary positions of member 1 are numbered with the board turned
  // when the second group has a pawn or only its king; en passant positions
  // never.
  const bool turned = side == 1 && (t.men[1][1] > 0 || t.Total(1) == 0);
  int ordinary_kings[2], en_passant_kings[2];
  ordinary_kings[mover] = turned ? K ^ 56 : K, ordinary_kings[other] = turned ? k ^ 56 : k;
  en_passant_kings[mover] = K, en_passant_kings[other] = k;
  const int kp = PawnKingPairIndex[K][k];

  const uint64_t ordinary = kCounts.ordinary[table][side];
  const uint64_t block = kCounts.en_passant[table][side];
  std::vector<int> placed;
  if (t.Total(mover) > 0) {
    for (int kind = 1; kind <= 5; ++kind)
      for (int i = 0; i < t.men[mover][kind]; ++i) placed.push_back(kind);
  } else {
    placed.assign(t.men[other][1], FreePawn);
  }
  const Interval main = PairInterval(placed, kp);
  const uint64_t radix = ordinary / main.total;
  IndexSet ordinary_set(main.base * radix, main.next * radix);
  std::vector<int> pieces;
  for (int kind = 2; kind <= 5; ++kind)
    for (int i = 0; i < t.men[mover][kind]; ++i) pieces.push_back(kind);
  const Interval pep = PairInterval(pieces, kp);
  const uint64_t rest = en_passant ? block / (pep.total * 14) : 0;
  IndexSet en_passant_set(ordinary + pep.base * rest * 14, ordinary + pep.next * rest * 14);

  WalkReport report;
  auto record = [&](IndexSet& set, uint64_t index, uint64_t& count) {
    bool outside;
    if (!set.Insert(index, outside)) {
      if (outside) {
        if (report.outside++ == 0) report.first_outside = index;
      } else {
        ++report.repeated;
      }
    }
    ++count;
    report.largest = std::max(report.largest, index + 1);
  };
  // The pawns that may just have made a double step: the other side's, on
  // the rank they reach, with the squares they passed empty and a pawn of the
  // mover beside them.
  const bool mover_up = mover == 0;
  auto visit_en_passant = [&](const Position& p, uint64_t occupied) {
    for (int i = 0; i < t.men[other][1]; ++i) {
      const int d = p.list[other].square[kPawnSlot + i];
      if ((d >> 3) != (mover_up ? 4 : 3)) continue;
      const int e = mover_up ? d + 8 : d - 8, o = mover_up ? d + 16 : d - 16;
      if ((occupied >> e & 1) || (occupied >> o & 1)) continue;
      bool capturer = false;
      for (int j = 0; j < t.men[mover][1]; ++j) {
        const int x = p.list[mover].square[kPawnSlot + j];
        capturer |= (x == d - 1 && (d & 7) != 0) || (x == d + 1 && (d & 7) != 7);
      }
      if (!capturer) continue;
      record(en_passant_set, index_of(p.list[0], p.list[1], e, 0), report.en_passant);
    }
  };
  const bool same_kings =
      ordinary_kings[0] == en_passant_kings[0] && ordinary_kings[1] == en_passant_kings[1];
  pawn_test::PlaceMen(t, ordinary_kings, mover, [&](const Position& p, uint64_t occupied) {
    record(ordinary_set, index_of(p.list[0], p.list[1], kNoEnPassant, 0), report.positions);
    if (en_passant && same_kings) visit_en_passant(p, occupied);
  });
  if (en_passant && !same_kings) pawn_test::PlaceMen(t, en_passant_kings, mover, visit_en_passant);
  return report;
}

void CheckSide(int table, int side) {
  SCOPED_TRACE(std::string(kTableNames[table]) + " side " + std::to_string(side));
  const WalkReport r = WalkSide(table, side);
  const TableMen t = MenOf(table);
  EXPECT_GT(r.positions, 0u);
  EXPECT_EQ(r.en_passant > 0, t.men[0][1] > 0 && t.men[1][1] > 0);
  EXPECT_EQ(r.repeated, 0u);
  EXPECT_EQ(r.outside, 0u) << "first " << r.first_outside;
  EXPECT_EQ(r.largest, tablebase_catalogue[table].entries[side]);
}

// Sampled king pairs (mover's king, other king): the first pair, the mover's
// king on rank 2 (it takes a pawn square from the placed pawns), a knight's
// move apart (it takes none from a placed knight), and on rank 8.
void CheckPairs(int table, int side) {
  const int pairs[][2] = {{0, 2}, {9, 54}, {18, 35}, {27, 42}, {57, 7}};
  const TableMen t = MenOf(table);
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(kTableNames[table]) + " side " + std::to_string(side) + " pair " +
                 std::to_string(pair[0]) + "-" + std::to_string(pair[1]));
    const WalkReport r = WalkSide(table, side, pair[0], pair[1]);
    EXPECT_GT(r.positions, 0u);
    EXPECT_EQ(r.en_passant > 0, t.men[0][1] > 0 && t.men[1][1] > 0);
    EXPECT_EQ(r.repeated, 0u);
    EXPECT_EQ(r.outside, 0u) << "first " << r.first_outside;
  }
}

bool HasPawns(int table) {
  const TableMen t = MenOf(table);
  return t.men[0][1] + t.men[1][1] > 0;
}

// The sides to walk: a symmetric table's second member numbers its positions
// through the first, whose data it shares.
void CheckTables(int men, const std::vector<const char*>& only = {}) {
  BuildPlacementTables();
  for (int table = 1; table <= kTableCount; ++table) {
    if (!HasPawns(table) || (int)std::strlen(kTableNames[table]) != men) continue;
    if (!only.empty() && std::find_if(only.begin(), only.end(), [&](const char* name) {
                           return std::strcmp(name, kTableNames[table]) == 0;
                         }) == only.end())
      continue;
    const bool symmetric = tablebase_catalogue[table].flags & SymmetricMaterial;
    for (int side = 0; side < (symmetric ? 1 : 2); ++side) CheckSide(table, side);
  }
}

// Other king pairs of every three- to five-man side.
TEST(PawnIndexWalk, SampledKingPairsSlow) {
  BuildPlacementTables();
  for (int table = 1; table <= 145; ++table) {
    if (!HasPawns(table)) continue;
    const bool symmetric = tablebase_catalogue[table].flags & SymmetricMaterial;
    for (int side = 0; side < (symmetric ? 1 : 2); ++side) CheckPairs(table, side);
  }
}

TEST(PawnIndexWalk, ThreeAndFourMen) {
  CheckTables(3);
  CheckTables(4);
}

// Under a second optimised; named Slow to keep it out of the sanitizer build.
TEST(PawnIndexWalk, FiveMenSlow) {
  CheckTables(5);
}

// Tables with en passant blocks, shortfalls inside them and the largest
// counts, from both six-man groups.
TEST(PawnIndexWalk, SixMenSampleSlow) {
  CheckTables(6, {"kppkpp", "krpkbp", "kqrkqp", "kpppkp", "kbnpkb", "kpppkr", "knnpkp"});
}

// Every six-man side: set OSTRAK_LONG_TESTS=1 (a minute or two).
TEST(PawnIndexWalk, SixMenAllSlow) {
  if (std::getenv("OSTRAK_LONG_TESTS") == nullptr) GTEST_SKIP() << "set OSTRAK_LONG_TESTS=1";
  CheckTables(6);
}

}  // namespace
