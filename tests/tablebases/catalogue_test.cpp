/*
 * Checks the table catalogue against fixed expectations: numbering and names, flag totals, and
 * run-time fields that start empty. The tests read the global catalogue without changing it, so
 * they rely on other tests in the same program leaving its run-time fields cleared.
 */
#include "tablebases/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

TEST(Catalogue, NumbersNamesAndGroups) {
  std::set<std::string> seen;
  for (int n = 0; n < kCatalogueSize; ++n) {
    const TablebaseDescriptor& d = tablebase_catalogue[n];
    EXPECT_EQ(d.table_number, n);
    EXPECT_STREQ(d.name, kTableNames[n]);
    // insert reports false in second for a name already seen, so a duplicate fails here.
    EXPECT_TRUE(seen.insert(d.name).second) << d.name;
  }
  // The men per table follow the catalogue's ranges.
  auto men = [](int n) { return (int)std::strlen(kTableNames[n]); };
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(men(n), 3);
  for (int n = 6; n <= 35; ++n) EXPECT_EQ(men(n), 4);
  for (int n = 36; n <= 145; ++n) EXPECT_EQ(men(n), 5);
  for (int n = 146; n <= 440; ++n) EXPECT_EQ(men(n), 6);
  EXPECT_STREQ(tablebase_catalogue[0].name, "kk");
  EXPECT_STREQ(tablebase_catalogue[25].name, "kbnk");
  EXPECT_STREQ(tablebase_catalogue[180].name, "kbnkbn");
  EXPECT_STREQ(tablebase_catalogue[228].name, "krbknp");
  EXPECT_STREQ(tablebase_catalogue[343].name, "kqbnkq");
  EXPECT_STREQ(tablebase_catalogue[440].name, "kqqpkq");
}

TEST(Catalogue, FlagCountsAndCombinations) {
  int symmetric = 0, wide = 0, split = 0;
  std::map<uint32_t, int> combination;
  // Entry 0 is left out of the totals; its flags are checked separately below.
  for (int n = 1; n <= kTableCount; ++n) {
    uint32_t f = tablebase_catalogue[n].flags;
    // Only the three lowest bits may be set.
    EXPECT_EQ(f & ~7u, 0u);
    symmetric += (f & SymmetricMaterial) != 0;
    wide += (f & WideEntries) != 0;
    split += (f & SplitFiles) != 0;
    ++combination[f];
    if (n < 186) {
      EXPECT_EQ(f & SplitFiles, 0u) << n;
    }
  }
  EXPECT_EQ(symmetric, 19);
  EXPECT_EQ(wide, 64);
  EXPECT_EQ(split, 153);
  // The eight combinations add up to the 440 tables, and each total above is the sum of its
  // combinations: wide is 8 + 1 + 54 + 1 = 64.
  EXPECT_EQ(combination[0], 264);
  EXPECT_EQ(combination[SymmetricMaterial], 14);
  EXPECT_EQ(combination[WideEntries], 8);
  EXPECT_EQ(combination[SymmetricMaterial | WideEntries], 1);
  EXPECT_EQ(combination[SplitFiles], 95);
  EXPECT_EQ(combination[SymmetricMaterial | SplitFiles], 3);
  EXPECT_EQ(combination[WideEntries | SplitFiles], 54);
  EXPECT_EQ(combination[SymmetricMaterial | WideEntries | SplitFiles], 1);
  EXPECT_EQ(tablebase_catalogue[0].flags, (uint32_t)SymmetricMaterial);
  // kpkp has the same men on both sides but two files of its own.
  EXPECT_EQ(tablebase_catalogue[6].flags, 0u);
  EXPECT_EQ(tablebase_catalogue[201].flags, (uint32_t)(SymmetricMaterial | WideEntries));
  EXPECT_EQ(tablebase_catalogue[245].flags,
            (uint32_t)(SymmetricMaterial | WideEntries | SplitFiles));
  EXPECT_EQ(tablebase_catalogue[343].flags, (uint32_t)SplitFiles);
  EXPECT_EQ(tablebase_catalogue[147].flags, 0u);
  // A symmetric table is one whose two groups are alike, kpkp aside.
  for (int n = 1; n <= kTableCount; ++n) {
    std::string name = kTableNames[n];
    // The search starts at 1 to skip the first king. For "kpkp" it finds 2, and both groups come
    // out as "p".
    size_t second = name.find('k', 1);
    bool alike = name.substr(1, second - 1) == name.substr(second + 1);
    bool flagged = (tablebase_catalogue[n].flags & SymmetricMaterial) != 0;
    EXPECT_EQ(flagged, alike && n != 6) << name;
  }
}

// Covers both sides and every part slot, entry 0 included; a path, file, decoder or bucket table
// left behind by an earlier test would fail here.
TEST(Catalogue, RunTimeFieldsStartEmpty) {
  for (const TablebaseDescriptor& d : tablebase_catalogue) {
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(d.file_lock[side].load(), 0);
      EXPECT_EQ(d.bucket_table[side], nullptr);
      for (int part = 0; part < kMaxTableParts; ++part) {
        EXPECT_EQ(d.part_path[side][part], nullptr);
        EXPECT_EQ(d.part_file[side][part], nullptr);
        EXPECT_EQ(d.part_decoder[side][part], nullptr);
      }
    }
  }
}

}  // namespace
