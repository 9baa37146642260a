// The block cache on synthetic plain and packed table files.
#include "tablebases/cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tablebases/catalogue.h"
#include "tablebases/compressed_files.h"
#include "tablebases/decode.h"

namespace {

constexpr int kPlainTable = 1;    // kpk: one file per side
constexpr int kOtherTable = 2;    // knk
constexpr int kSplitTable = 187;  // krbkbn: parts of 2^18 blocks

// The byte a synthetic file of generation `generation` holds at a place.
uint8_t Pattern(int generation, int table, uint32_t block, int offset) {
  return uint8_t(generation * 101 + table * 13 + block * 7 + offset * 3);
}
int Signed(uint8_t b) {
  return int(int8_t(b));
}

std::vector<uint8_t> PlainFile(int generation, int table, uint32_t blocks, uint32_t last_size,
                               uint32_t first_block = 0) {
  std::vector<uint8_t> bytes;
  for (uint32_t b = 0; b < blocks; ++b) {
    uint32_t size = b + 1 == blocks ? last_size : kCacheBlockSize;
    for (uint32_t i = 0; i < size; ++i)
      bytes.push_back(Pattern(generation, table, first_block + b, int(i)));
  }
  return bytes;
}

class BlockCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/ostrak-cache-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory_ = name;
    PrepareBlockCacheForRegistration();
  }

  void TearDown() override {
    PrepareBlockCacheForRegistration();
    SizeBlockCache(nullptr, 0);
    for (int t = 1; t <= kTableCount; ++t) {
      TablebaseDescriptor& table = tablebase_catalogue[t];
      for (int s = 0; s < 2; ++s) {
        for (int p = 0; p < kMaxTableParts; ++p) {
          free(table.part_path[s][p]);
          table.part_path[s][p] = nullptr;
          FreeCompressedDecoder(table.part_decoder[s][p]);
          table.part_decoder[s][p] = nullptr;
        }
        FreeBucketTable(table.bucket_table[s]);
        table.bucket_table[s] = nullptr;
      }
    }
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(directory_.c_str());
  }

  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = directory_ + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    files_.push_back(path);
    return path;
  }

  // Registers a part as registration does: its name, decoder and the side's buckets.
  void RegisterPart(int table, int side, int part, const std::string& path,
                    bool compressed = false) {
    TablebaseDescriptor& t = tablebase_catalogue[table];
    t.part_path[side][part] = strdup(path.c_str());
    if (compressed) {
      FILE* f = fopen(path.c_str(), "rb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(ReadCompressedHeader(&t.part_decoder[side][part], f), 0);
      fclose(f);
    }
    if (t.bucket_table[side] == nullptr) t.bucket_table[side] = CreateBucketTable();
  }

  void SizeSlots(int count) {
    memory_.assign(size_t(count) * kCacheSlotSize, 0);
    ASSERT_EQ(SizeBlockCache(memory_.data(), memory_.size()), 1);
    ASSERT_EQ(BlockCacheSlots(), count);
  }

  std::string directory_;
  std::vector<std::string> files_;
  std::vector<uint8_t> memory_;
};

TEST_F(BlockCacheTest, SizesCutTheBufferIntoCountedSlots) {
  struct Case {
    size_t size;
    int result, slots;
  } cases[] = {{31, 0, 0},       {32, 1, 0}, {8259, 1, 0}, {8260, 1, 1}, {3 * 8260 + 8259, 1, 3},
               {1048576, 1, 126}};
  RegisterPart(kPlainTable, 0, 0, WriteFile("kpk.nbw", PlainFile(1, kPlainTable, 2, 8192)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Exactly the given size, so that a header or buffer past it is caught.
    std::vector<uint8_t> memory(c.size);
    EXPECT_EQ(SizeBlockCache(memory.data(), memory.size()), c.result);
    EXPECT_EQ(BlockCacheSlots(), c.slots);
    for (int round = 0; round < 2; ++round)
      for (uint32_t block = 0; block < 2; ++block)
        EXPECT_EQ(FetchTableByte(kPlainTable, 0, block, 8191),
                  c.slots ? Signed(Pattern(1, kPlainTable, block, 8191)) : CacheFailure);
    SizeBlockCache(nullptr, 0);
  }
}

// Hits return the cached bytes even after the file changed; misses read the new file.
TEST_F(BlockCacheTest, EvictsTheLeastRecentlyUsedBlock) {
  for (int n = 1; n <= 3; ++n) {
    for (int scenario = 0; scenario < 3; ++scenario) {
      SCOPED_TRACE(testing::Message() << n << " slots, scenario " << scenario);
      const std::string path =
          WriteFile("kpk.nbw", PlainFile(1, kPlainTable, uint32_t(n) + 1, 8192));
      if (tablebase_catalogue[kPlainTable].part_path[0][0] == nullptr)
        RegisterPart(kPlainTable, 0, 0, path);
      SizeSlots(n);
      std::vector<uint32_t> kept, evicted;
      if (scenario == 0) {
        // n + 1 distinct blocks once each: the first is evicted.
        for (uint32_t b = 0; b <= uint32_t(n); ++b) FetchTableByte(kPlainTable, 0, b, 0);
        for (uint32_t b = 1; b <= uint32_t(n); ++b) kept.push_back(b);
        evicted.push_back(0);
      } else if (n > 1) {
        // Touching the first again (the least recently used: scenario 2 checks
        // that a hit on the tail moves it to the head) keeps it; the second goes.
        for (uint32_t b = 0; b < uint32_t(n); ++b) FetchTableByte(kPlainTable, 0, b, 0);
        FetchTableByte(kPlainTable, 0, 0, scenario);
        FetchTableByte(kPlainTable, 0, uint32_t(n), 0);
        kept.push_back(0);
        for (uint32_t b = 2; b <= uint32_t(n); ++b) kept.push_back(b);
        evicted.push_back(1);
      } else {
        continue;
      }
      CloseTableFiles();
      WriteFile("kpk.nbw", PlainFile(2, kPlainTable, uint32_t(n) + 1, 8192));
      for (uint32_t b : kept)
        EXPECT_EQ(FetchTableByte(kPlainTable, 0, b, 5), Signed(Pattern(1, kPlainTable, b, 5)))
            << "block " << b << " should be a hit";
      for (uint32_t b : evicted)
        EXPECT_EQ(FetchTableByte(kPlainTable, 0, b, 5), Signed(Pattern(2, kPlainTable, b, 5)))
            << "block " << b << " should be a miss";
    }
  }
}

TEST_F(BlockCacheTest, BucketsHoldOneTableSideEach) {
  RegisterPart(kPlainTable, 0, 0, WriteFile("kpk.nbw", PlainFile(1, kPlainTable, 70, 8192)));
  RegisterPart(kPlainTable, 1, 0, WriteFile("kpk.nbb", PlainFile(1, kPlainTable + 1, 70, 8192)));
  RegisterPart(kOtherTable, 0, 0, WriteFile("knk.nbw", PlainFile(1, kOtherTable, 70, 8192)));
  SizeSlots(5);
  // Blocks 5, 37 and 69 share bucket 5; block 5 of the other side and table does not.
  const struct {
    int table, side;
    uint32_t block;
    int pattern_table;
  } fetches[] = {{kPlainTable, 0, 5, kPlainTable},
                 {kPlainTable, 0, 37, kPlainTable},
                 {kPlainTable, 0, 69, kPlainTable},
                 {kPlainTable, 1, 5, kPlainTable + 1},
                 {kOtherTable, 0, 5, kOtherTable}};
  for (int round = 0; round < 3; ++round) {
    for (const auto& f : fetches)
      for (int offset : {0, 4000, 8191})
        EXPECT_EQ(FetchTableByte(f.table, f.side, f.block, offset),
                  Signed(Pattern(1, f.pattern_table, f.block, offset)));
    // From the second round on every fetch is a hit on the old bytes.
    CloseTableFiles();
    WriteFile("kpk.nbw", PlainFile(3, kPlainTable, 70, 8192));
    WriteFile("kpk.nbb", PlainFile(3, kPlainTable + 1, 70, 8192));
    WriteFile("knk.nbw", PlainFile(3, kOtherTable, 70, 8192));
  }
}

TEST_F(BlockCacheTest, SplitTablesReadBlockTwoToTheEighteenFromPartOne) {
  RegisterPart(kSplitTable, 0, 0, WriteFile("krbkbn.0.nbw", PlainFile(1, kSplitTable, 3, 8192)));
  RegisterPart(kSplitTable, 0, 1,
               WriteFile("krbkbn.1.nbw", PlainFile(1, kSplitTable, 2, 100, 1u << 18)));
  SizeSlots(4);
  EXPECT_EQ(FetchTableByte(kSplitTable, 0, 2, 17), Signed(Pattern(1, kSplitTable, 2, 17)));
  EXPECT_EQ(FetchTableByte(kSplitTable, 0, 1u << 18, 17),
            Signed(Pattern(1, kSplitTable, 1u << 18, 17)));
  EXPECT_EQ(FetchTableByte(kSplitTable, 0, (1u << 18) + 1, 99),
            Signed(Pattern(1, kSplitTable, (1u << 18) + 1, 99)));
  // Part 2 has no file: that fetch fails, the other parts go on.
  EXPECT_EQ(FetchTableByte(kSplitTable, 0, 2u << 18, 0), CacheFailure);
  EXPECT_EQ(FetchTableByte(kSplitTable, 0, 0, 0), Signed(Pattern(1, kSplitTable, 0, 0)));
}

// Offsets of 2^31 and past 4 GiB in one plain file, written sparse.
TEST_F(BlockCacheTest, ReadsBlocksPastTwoAndFourGigabytes) {
  const std::string path = WriteFile("kpk.nbw", {});
  const uint32_t blocks[] = {(1u << 31) / kCacheBlockSize, (1u << 31) / kCacheBlockSize + 1,
                             uint32_t((uint64_t(5) << 30) / kCacheBlockSize)};
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  bool sparse = ftruncate(fd, off_t(blocks[2] + 1) * kCacheBlockSize) == 0;
  for (uint32_t b : blocks) {
    std::vector<uint8_t> bytes = PlainFile(1, kPlainTable, 1, 8192, b);
    sparse = sparse && pwrite(fd, bytes.data(), bytes.size(), off_t(b) * kCacheBlockSize) ==
                           ssize_t(bytes.size());
  }
  close(fd);
  if (!sparse) GTEST_SKIP() << "no sparse files here";
  RegisterPart(kPlainTable, 0, 0, path);
  SizeSlots(2);
  for (uint32_t b : blocks)
    for (int offset : {0, 8191})
      EXPECT_EQ(FetchTableByte(kPlainTable, 0, b, offset),
                Signed(Pattern(1, kPlainTable, b, offset)));
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 1000, 0), 0);  // a hole reads as zeros
}

TEST_F(BlockCacheTest, BytesPastTheFileFailWithoutFailingThePart) {
  RegisterPart(kPlainTable, 0, 0, WriteFile("kpk.nbw", PlainFile(1, kPlainTable, 3, 100)));
  SizeSlots(2);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 2, 99), Signed(Pattern(1, kPlainTable, 2, 99)));
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 2, 100), CacheFailure);  // cached, but past the end
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 2, 8191), CacheFailure);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 3, 0), CacheFailure);  // wholly past the end
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 1u << 20, 0), CacheFailure);
  EXPECT_FALSE(TablePartFailed(kPlainTable, 0, 0));
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 1, 8191), Signed(Pattern(1, kPlainTable, 1, 8191)));
  // A slot that held a longer block serves no stale bytes after holding the short one.
  SizeSlots(1);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 0, 500), Signed(Pattern(1, kPlainTable, 0, 500)));
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 2, 500), CacheFailure);
}

TEST_F(BlockCacheTest, AFailedPartStaysFailedAndKeepsItsName) {
  const std::string path = directory_ + "/kpk.nbw";
  RegisterPart(kPlainTable, 0, 0, path);  // no such file yet
  const char* name = tablebase_catalogue[kPlainTable].part_path[0][0];
  SizeSlots(2);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 0, 0), CacheFailure);
  EXPECT_TRUE(TablePartFailed(kPlainTable, 0, 0));
  WriteFile("kpk.nbw", PlainFile(1, kPlainTable, 2, 8192));
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 0, 0), CacheFailure);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 1, 0), CacheFailure);
  EXPECT_EQ(tablebase_catalogue[kPlainTable].part_path[0][0], name);
  EXPECT_EQ(std::string(name), path);
  // Registering again forgets the failure.
  PrepareBlockCacheForRegistration();
  SizeSlots(2);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 1, 3), Signed(Pattern(1, kPlainTable, 1, 3)));
}

TEST_F(BlockCacheTest, OutOfFileHandlesClosesTheTableFilesAndRetries) {
  const int tables = 4;
  for (int t = 1; t <= tables; ++t)
    RegisterPart(t, 0, 0, WriteFile(std::to_string(t) + ".nbw", PlainFile(1, t, 1, 8192)));
  SizeSlots(8);
  // Allow exactly three more open descriptors than are open now.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int limit = 0, free_found = 0;
  while (free_found < 3) {
    if (fcntl(limit, F_GETFD) == -1) ++free_found;
    ++limit;
  }
  rlimit lowered = saved;
  lowered.rlim_cur = rlim_t(limit);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  int values[tables];
  for (int t = 1; t <= tables; ++t) values[t - 1] = FetchTableByte(t, 0, 0, 9);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (int t = 1; t <= tables; ++t) {
    EXPECT_EQ(values[t - 1], Signed(Pattern(1, t, 0, 9))) << "table " << t;
    EXPECT_FALSE(TablePartFailed(t, 0, 0));
  }
}

TEST_F(BlockCacheTest, ServesPackedFilesThroughTheDecoder) {
  std::vector<uint8_t> data = MakeData(kTableLike, 40 * 8192 + 1234, 11);
  const std::string path = WriteFile("kpk.nbw.emd", PackOrDie(data, tbpack::Options()));
  RegisterPart(kPlainTable, 0, 0, path, true);
  // Without decode contexts a compressed block cannot be read, but the part is not failed.
  SizeSlots(3);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 0, 0), CacheFailure);
  EXPECT_FALSE(TablePartFailed(kPlainTable, 0, 0));
  uint64_t counted = 0;
  ASSERT_EQ(ProvideDecodeContexts(&counted), 0);
  EXPECT_EQ(counted, 2u * 8256);
  for (int round = 0; round < 2; ++round)
    for (uint32_t b = 0; b <= 40; ++b)
      for (int offset : {0, 1, 777, 1233, 1234, 8191}) {
        const uint64_t at = uint64_t(b) * 8192 + offset;
        EXPECT_EQ(FetchTableByte(kPlainTable, 0, b, offset),
                  at < data.size() ? Signed(data[at]) : CacheFailure)
            << b << " " << offset;
      }
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 41, 0), CacheFailure);
  EXPECT_FALSE(TablePartFailed(kPlainTable, 0, 0));
}

TEST_F(BlockCacheTest, ABrokenCompressedBlockFailsItsPart) {
  std::vector<uint8_t> data = MakeData(kTableLike, 4 * 8192, 5);
  std::vector<uint8_t> file = PackOrDie(data, tbpack::Options());
  const std::string path = WriteFile("kpk.nbw.emd", file);
  RegisterPart(kPlainTable, 0, 0, path, true);
  ASSERT_EQ(ProvideDecodeContexts(nullptr), 0);
  SizeSlots(3);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 0, 5), Signed(data[5]));
  // Cut the file inside block 2: its read fails, and so does every later miss of the part.
  const CompressedFileDecoder* decoder = tablebase_catalogue[kPlainTable].part_decoder[0][0];
  file.resize(LocateCompressedBlock(decoder, 2) + 3);
  CloseTableFiles();
  WriteFile("kpk.nbw.emd", file);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 2, 0), CacheFailure);
  EXPECT_TRUE(TablePartFailed(kPlainTable, 0, 0));
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 1, 0), CacheFailure);
  EXPECT_EQ(FetchTableByte(kPlainTable, 0, 0, 5), Signed(data[5]));  // still cached
}

// Threads fetching from few slots get the right byte or CacheFailure, never another byte.
TEST_F(BlockCacheTest, ThreadsShareFewSlots) {
  std::vector<uint8_t> data = MakeData(kTableLike, 24 * 8192, 3);
  RegisterPart(kPlainTable, 0, 0, WriteFile("kpk.nbw.emd", PackOrDie(data, tbpack::Options())),
               true);
  RegisterPart(kOtherTable, 0, 0, WriteFile("knk.nbw", PlainFile(1, kOtherTable, 24, 8192)));
  ASSERT_EQ(ProvideDecodeContexts(nullptr), 0);
  for (int slots = 1; slots <= 3; ++slots) {
    SizeSlots(slots);
    std::atomic<int> wrong{0}, served{0};
    auto work = [&](uint32_t seed) {
      for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245 + 12345;
        const uint32_t block = (seed >> 8) % 24;
        const int offset = int((seed >> 3) % 8192);
        if (seed & 0x10000) {
          int v = FetchTableByte(kPlainTable, 0, block, offset);
          if (v != CacheFailure) {
            ++served;
            if (v != Signed(data[block * 8192 + offset])) ++wrong;
          }
        } else {
          int v = FetchTableByte(kOtherTable, 0, block, offset);
          if (v != CacheFailure) {
            ++served;
            if (v != Signed(Pattern(1, kOtherTable, block, offset))) ++wrong;
          }
        }
      }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) threads.emplace_back(work, t * 7919 + 1);
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(served.load(), 0);
    EXPECT_FALSE(TablePartFailed(kPlainTable, 0, 0));
    EXPECT_FALSE(TablePartFailed(kOtherTable, 0, 0));
  }
}

}  // namespace

namespace {

// With the only slot being filled by another thread, a fetch finds neither a
// free slot nor a victim: it fails, and the cache goes on afterwards.
TEST_F(BlockCacheTest, NoSlotToHaveIsAFailureOfThatFetch) {
  RegisterPart(kPlainTable, 0, 0, WriteFile("kpk.nbw", PlainFile(1, kPlainTable, 2, 8192)));
  RegisterPart(kOtherTable, 0, 0, WriteFile("knk.nbw", PlainFile(1, kOtherTable, 2, 8192)));
  SizeSlots(1);
  // Holding kpk's file lock stops its fetch after it has taken the slot.
  std::atomic<int32_t>& file_lock = tablebase_catalogue[kPlainTable].file_lock[0];
  Lock(file_lock);
  int filled = 0;
  // The filler may find the slot taken by one of the fetches below, which
  // fails its fetch; it tries again until it holds the slot.
  std::thread filler([&] {
    do {
      filled = FetchTableByte(kPlainTable, 0, 1, 7);
    } while (filled == CacheFailure);
  });
  int other = 0;
  for (int tries = 0; tries < 5000; ++tries) {
    other = FetchTableByte(kOtherTable, 0, 0, 7);
    if (other == CacheFailure) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(other, CacheFailure);
  Unlock(file_lock);
  filler.join();
  EXPECT_EQ(filled, Signed(Pattern(1, kPlainTable, 1, 7)));
  EXPECT_EQ(FetchTableByte(kOtherTable, 0, 0, 7), Signed(Pattern(1, kOtherTable, 0, 7)));
  EXPECT_FALSE(TablePartFailed(kOtherTable, 0, 0));
}

}  // namespace
