// The test packer and the decoder agree byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "tablebases/compressed_files.h"

namespace {

// Packs generated data, expands it again and compares the bytes, over several kinds of data, block
// sizes and packer switches. Most tests go through PackOrDie and ExpandFile, while ExpandsInPieces
// drives the decoder itself: read the header, create a context, give it an output buffer, then
// load each block before decoding it. The switch tests also look at the packer's statistics and
// the decoder's fields, to show that a switch had its effect. The last test runs the packer as a
// separate program.
struct AgreementCase {
  const char* name;
  DataKind kind;
  size_t size;
  tbpack::Options options;
};

TEST(PackAgreement, EveryBlockExpandsToItsBytes) {
  tbpack::Options normal;
  tbpack::Options small = normal;
  // Blocks of 2^6 = 64 bytes: the case below makes 3000 full ones and a last one of 17 bytes.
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
    // Agreement alone would not show which path was taken, so this asks that every block was
    // stored as is.
    if (c.kind == kIncompressible) {
      EXPECT_EQ(stats.raw_blocks, stats.blocks);
    }
    if (c.kind == kRuns) {
      // Runs must shrink more than 50 times: 300000 bytes of input have to give fewer than 6000.
      EXPECT_LT(stats.output_bytes * 50, stats.input_bytes);
    }
  }
}

}  // namespace

namespace {

// Expands every block in pieces (ends inside long matches included) and whole.
bool ExpandsInPieces(const std::vector<uint8_t>& file, const std::vector<uint8_t>& data) {
  FILE* stream = StreamOf(file);
  CompressedFileDecoder* decoder = nullptr;
  // same carries the first failure through all that follows: the loops stop, but the context,
  // decoder and stream are still released.
  bool same = ReadCompressedHeader(&decoder, stream) == 0;
  DecodeContext* context = nullptr;
  CreateDecodeContext(&context);
  // Room for the largest block used here, 2^16 bytes, so one buffer serves both block sizes.
  std::vector<uint8_t> output(65536 + kDecodeOutputSlack);
  InitializeBlockDecoder(context, 8192, output.data());
  // A fixed seed gives the same ends in every run, so a failure can be repeated.
  std::mt19937 random(3);
  for (int32_t b = 0; same && b < decoder->block_count; ++b) {
    same = LoadCompressedBlock(context, decoder, stream, uint32_t(b)) == 0;
    const int size = context->expected_size;
    // Ends only grow within a block, and each call goes on from the last one. In a block of 8192
    // bytes they might be 500, 2300, 5000 and 7900, and the call below then asks for 8192.
    for (int end = 1 + int(random() % 700); same && end < size; end += 1 + int(random() % 3000))
      same = DecodeLoadedBlock(context, decoder, end) == 0;
    // The bytes are compared once the block is complete, so an error made in any piece shows here.
    // The size comes from the context, as the last block may be shorter than block_size.
    same = same && DecodeLoadedBlock(context, decoder, size) == 0 &&
           memcmp(output.data(), data.data() + size_t(b) * size_t(decoder->block_size),
                  size_t(size)) == 0;
  }
  FreeDecodeContext(context);
  FreeCompressedDecoder(decoder);
  fclose(stream);
  return same;
}

TEST(PackAgreement, ExpansionInPiecesGivesTheSameBytes) {
  for (int shift : {13, 16}) {
    tbpack::Options options;
    options.block_shift = shift;
    // Blocks of 2^16 bytes must code into the 8192-byte input buffer: runs do.
    std::vector<uint8_t> data = MakeData(kRuns, 300000, 9);
    if (shift == 13) {
      std::vector<uint8_t> table = MakeData(kTableLike, 200000, 9);
      data.insert(data.end(), table.begin(), table.end());
    }
    EXPECT_TRUE(ExpandsInPieces(PackOrDie(data, options), data)) << shift;
  }
}

TEST(PackSwitches, ForceWhatRealFilesRarelyHold) {
  // Table-like blocks, blocks of zeros and blocks of one other byte, in turn.
  std::vector<uint8_t> data = MakeData(kTableLike, 30 * 8192, 4);
  // Zeros fill blocks 0, 6, 12, 18 and 24, and 'X' fills 1, 4, 7 and so on to 28. The two never
  // meet, since multiples of 6 leave no remainder by 3. That makes 5 blocks of zeros, 10 of 'X'
  // and 15 table-like, and the raw block counts below depend on it.
  for (size_t b = 0; b < 30; b += 6) memset(&data[b * 8192], 0, 8192);
  for (size_t b = 1; b < 30; b += 3) memset(&data[b * 8192], 'X', 8192);
  tbpack::Options normal;
  tbpack::Stats normal_stats;
  const size_t normal_size = PackOrDie(data, normal, &normal_stats).size();
  // No block is stored as is without a switch, so the raw blocks counted below are the switches'
  // doing.
  EXPECT_EQ(normal_stats.raw_blocks, 0u);

  struct Case {
    const char* name;
    std::function<void(tbpack::Options*)> set;
    std::function<void(const tbpack::Stats&, const CompressedFileDecoder&, size_t)> check;
  } cases[] = {
      {"long codes", [](tbpack::Options* o) { o->long_codes = true; },
       [](const tbpack::Stats& s, const CompressedFileDecoder&, size_t) {
         EXPECT_GT(s.max_code_length, 13);
       }},
      {"zero code", [](tbpack::Options* o) { o->zero_code = true; },
       [](const tbpack::Stats& s, const CompressedFileDecoder&, size_t) {
         EXPECT_EQ(s.raw_blocks, 25u);  // all but the five blocks of zeros
         EXPECT_EQ(s.max_code_length, 0);
       }},
      {"single symbol", [](tbpack::Options* o) { o->single_symbol = true; },
       [](const tbpack::Stats& s, const CompressedFileDecoder&, size_t) {
         EXPECT_EQ(s.raw_blocks, 20u);  // all but the ten blocks of 'X'
         EXPECT_EQ(s.max_code_length, 1);
       }},
      {"raw blocks",
       [](tbpack::Options* o) {
         // Both ends count: one block and seven more give the 8 expected below. Block 15 must stay
         // out, because a group whose blocks 8 to 15 are all raw is refused.
         o->raw_blocks = {{2, 2}, {8, 14}};
       },
       [](const tbpack::Stats& s, const CompressedFileDecoder& d, size_t) {
         EXPECT_EQ(s.raw_blocks, 8u);
         // The gap between two block offsets is the stored size of the first, here the full 8192
         // bytes.
         EXPECT_EQ(LocateCompressedBlock(&d, 3) - LocateCompressedBlock(&d, 2), 8192u);
       }},
      {"long matches", [](tbpack::Options* o) { o->long_matches = true; },
       [](const tbpack::Stats& s, const CompressedFileDecoder&, size_t) {
         EXPECT_GT(s.long_class_matches, 0u);
       }},
      {"run exponents", [](tbpack::Options* o) { o->run_exponents = true; },
       [normal_size](const tbpack::Stats&, const CompressedFileDecoder&, size_t size) {
         EXPECT_LT(size, normal_size);  // fewer run symbols for the long runs of zeros
       }},
      {"short last block", [](tbpack::Options* o) { o->length = 29 * 8192 + 77; },
       [](const tbpack::Stats& s, const CompressedFileDecoder& d, size_t) {
         EXPECT_EQ(d.last_block_size, 77);
         EXPECT_EQ(CompressedFileExpandedSize(&d), 29u * 8192 + 77);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tbpack::Options options;
    c.set(&options);
    tbpack::Stats stats;
    std::vector<uint8_t> file = PackOrDie(data, options, &stats);
    CompressedFileDecoder* decoder = nullptr;
    ASSERT_EQ(ReadHeaderOf(file, &decoder), 0);
    // The check reads the decoder's fields, so it has to come before the decoder is freed.
    c.check(stats, *decoder, file.size());
    FreeCompressedDecoder(decoder);
    // A length of 0 or more cuts the input short, and a negative one keeps all of it.
    std::vector<uint8_t> expected(
        data.begin(), data.begin() + (options.length >= 0 ? options.length : data.size()));
    Expansion e = ExpandFile(file);
    ASSERT_EQ(e.code, 0);
    EXPECT_TRUE(e.bytes == expected);
  }
}

TEST(PackProgram, PacksAFileNamedOnItsCommandLine) {
  // mkdtemp writes the name it chose over the X's, so this must be a writable array.
  char directory[] = "/tmp/ostrak-tbpack-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string in = std::string(directory) + "/krk.nbw", out = in + ".emd";
  std::vector<uint8_t> data = MakeData(kTableLike, 5 * 8192, 12);
  FILE* f = fopen(in.c_str(), "wb");
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  // The length asks for 32773 of the 40960 bytes: four full blocks and a fifth of 5 bytes.
  const std::string command = std::string(TBPACK_BINARY) +
                              " --raw=1 --long-codes --length=" + std::to_string(4 * 8192 + 5) +
                              " " + in + " " + out + " >/dev/null";
  EXPECT_EQ(system(command.c_str()), 0);
  std::vector<uint8_t> file;
  f = fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // c is an int so that a byte of 0xFF is not taken for EOF.
  for (int c; (c = fgetc(f)) != EOF;) file.push_back(uint8_t(c));
  fclose(f);
  Expansion e = ExpandFile(file);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(e.bytes == std::vector<uint8_t>(data.begin(), data.begin() + 4 * 8192 + 5));
  // A switch the program does not know must give a nonzero exit status.
  EXPECT_NE(
      system((std::string(TBPACK_BINARY) + " --bad " + in + " " + out + " 2>/dev/null").c_str()),
      0);
  // Both files go first, since rmdir removes only an empty directory.
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(directory);
}

}  // namespace
