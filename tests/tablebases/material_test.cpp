#include "tablebases/material.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts from a name such as "krk": pawns to queens of each side.
MaterialCounts Counts(const char* name) {
  MaterialCounts counts;
  const char* rest = ParseSideMaterial(counts.count, name + 1);
  ParseSideMaterial(counts.count + 5, *rest == 'k' ? rest + 1 : rest);
  return counts;
}

TEST(MaterialTree, LookupEdgeCases) {
  BuildMaterialTree();
  BuildMaterialTree();  // a second build keeps the tree
  // A table no test registers has no leaf until it is entered.
  EXPECT_EQ(FindTableNumber(Counts("kqqqkq")), 0);
  EXPECT_TRUE(EnterMaterialSignature(tablebase_catalogue[329]));
  EXPECT_EQ(FindTableNumber(Counts("kqqqkq")), 329);
  EXPECT_EQ(FindTableNumber(Counts("kqkqqq")), -329);
  EXPECT_TRUE(EnterMaterialSignature(tablebase_catalogue[4]));
  EXPECT_EQ(FindTableNumber(Counts("krk")), 4);
  EXPECT_EQ(FindTableNumber(Counts("kkr")), -4);
  for (int n = 1; n <= kTableCount; ++n)
    EXPECT_TRUE(EnterMaterialSignature(tablebase_catalogue[n]));
  struct Case {
    const char* material;
    int table;
  };
  const Case cases[] = {
      {"knkn", 8},     // symmetric: only the positive leaf
      {"kpkp", -6},    // same men but two files: the exchanged store comes last
      {"kk", 0},       // two kings have no table
      {"kpppppk", 0},  // five men besides the kings
      {"kppppk", 0},   // four pawns: no such table
      {"kqrbnk", 0},   // four pieces on one side: not in the catalogue
      {"kqqqkqq", 0},  // six men besides the kings
      {"kpk", 1},      {"kkp", -1},      {"kbnk", 25},    {"kkbn", -25},    {"kbnkbn", 180},
      {"krbknp", 228}, {"knpkrb", -228}, {"kqbnkq", 343}, {"kqkqbn", -343}, {"kqqpkq", 440},
      {"kppkpp", 201}, {"kqpkqp", 245},  {"kbnknn", 147}, {"knnkbn", -147},
  };
  for (const Case& c : cases) EXPECT_EQ(FindTableNumber(Counts(c.material)), c.table) << c.material;
  // Every table answers for its own material and, unless symmetric, for the
  // exchanged one.
  for (int n = 1; n <= kTableCount; ++n) {
    std::string name = kTableNames[n];
    size_t second = name.find('k', 1);
    std::string swapped = "k" + name.substr(second + 1) + name.substr(0, second);
    int expected = n == 6 ? -6 : n;
    EXPECT_EQ(FindTableNumber(Counts(name.c_str())), expected) << name;
    if (!(tablebase_catalogue[n].flags & SymmetricMaterial)) {
      EXPECT_EQ(FindTableNumber(Counts(swapped.c_str())), -n) << swapped;
    }
  }
  // The tree has a leaf for every count vector of at most four men: 1001.
  int leaves = 0, beyond = 0;
  MaterialCounts c{};
  auto walk = [&](auto& self, int level, int budget) -> void {
    if (level == 10) {
      bool stored = StoreMaterialLeaf(FindTableNumber(c), c);  // keeps the leaf's value
      (budget >= 0 ? leaves : beyond) += stored;
      return;
    }
    for (int n = 0; n <= budget + 1 && n <= 5; ++n) {
      c.count[level] = n;
      self(self, level + 1, budget - n);
    }
    c.count[level] = 0;
  };
  walk(walk, 0, 4);
  EXPECT_EQ(leaves, 1001);
  EXPECT_EQ(beyond, 0);
  // Counts outside the tree.
  MaterialCounts negative = Counts("krk");
  negative.count[0] = -1;
  EXPECT_EQ(FindTableNumber(negative), 0);
  EXPECT_FALSE(StoreMaterialLeaf(7, Counts("kpppppk")));
}

}  // namespace
