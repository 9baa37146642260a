// The test packer and the decoder agree byte for byte.
#include <gtest/gtest.h>

#include "tablebases/compressed_files.h"

namespace {

struct AgreementCase {
  const char* name;
  DataKind kind;
  size_t size;
  tbpack::Options options;
};

TEST(PackAgreement, EveryBlockExpandsToItsBytes) {
  tbpack::Options normal;
  tbpack::Options small = normal;
  small.block_shift = 6;
  tbpack::Options largest = normal;
  largest.block_shift = 16;
  const AgreementCase cases[] = {
      {"random", kRandomBytes, 100000, normal},
      {"runs", kRuns, 300000, normal},
      {"table-like", kTableLike, 500000, normal},
      {"incompressible", kIncompressible, 70000, normal},
      {"thousands of small blocks", kTableLike, 64 * 3000 + 17, small},
      {"largest blocks", kRuns, 65536 * 5 + 1000, largest},
  };
  for (const AgreementCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = MakeData(c.kind, c.size, 7);
    tbpack::Stats stats;
    std::vector<uint8_t> file = PackOrDie(data, c.options, &stats);
    Expansion expansion = ExpandFile(file);
    ASSERT_EQ(expansion.code, 0);
    EXPECT_TRUE(expansion.bytes == data);
    printf("%s: %u blocks, %u raw, %llu -> %llu, max code %d, long %llu\n", c.name, stats.blocks,
           stats.raw_blocks, (unsigned long long)stats.input_bytes,
           (unsigned long long)stats.output_bytes, stats.max_code_length,
           (unsigned long long)stats.long_class_matches);
  }
}

}  // namespace
