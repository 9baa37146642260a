/*
 * Registers a scratch krk file sized from the catalogue's entry count and reads at the edges of
 * its range: the first and last index must give 0, the entry count itself and kIndexRefused must
 * give 32767.
 */
#include <gtest/gtest.h>

#include "tablebases/catalogue.h"
#include "tablebases/generated_tables.h"
#include "tablebases/index/index.h"
#include "tablebases/tablebases.h"

namespace {

TEST(IndexReading, ReaderRefusesIndicesPastTheData) {
  ScratchDirectory directory("index_read");
  const int krk = 4;
  const TablebaseDescriptor& t = tablebase_catalogue[krk];
  WriteSparseFile(directory.File("krk.nbw"), t.entries[0]);
  ASSERT_GT(RegisterQuietly(directory.path), 0);
  GiveCache(1 << 20);
  EXPECT_EQ(ReadTablebaseValue(krk, 0, 0), 0);
  EXPECT_EQ(ReadTablebaseValue(krk, 0, t.entries[0] - 1), 0);
  EXPECT_EQ(ReadTablebaseValue(krk, 0, t.entries[0]), 32767);
  EXPECT_EQ(ReadTablebaseValue(krk, 0, kIndexRefused), 32767);
  RegisterQuietly(directory.File("none"));
}

}  // namespace
