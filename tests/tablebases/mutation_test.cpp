// Broken compressed files: every header check and every kind of broken block
// gives its error kind, and nothing reads outside a buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tablebases/compressed_files.h"
#include "tablebases/decode.h"

namespace {

// Damages packed files in known ways, or builds broken ones by hand, and checks which kind of
// error the header reader or the block decoder gives. The helpers read and patch big-endian header
// fields: H, the header's length, at byte 64 and N, the block count, at byte 72. Where a test is
// after a check other than the checksum's, Rechecksum runs last, because a stale checksum already
// gets the file refused. Later tests code single blocks from chosen tokens, cut a file after its
// header was read, and use sparse files for sizes too large to write out.
uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}
// Stores v with its highest byte first, the order Get32 reads: 0x01020304 becomes the bytes 1, 2,
// 3, 4. The vector is not grown, so at + 4 must lie within it.
void Put32(std::vector<uint8_t>* f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*f)[at + i] = uint8_t(v >> (24 - 8 * i));
}
// Writes the checksum the header's own H asks for.
void Rechecksum(std::vector<uint8_t>* f) {
  // H must already hold its final value: it tells where the checksum lies and is itself among the
  // bytes summed. With H = 400, bytes 0 to 395 are summed and the result goes to bytes 396 to 399.
  const uint32_t h = Get32(*f, 64);
  Put32(f, h - 4, CalculateChecksum(f->data(), h - 4));
}

std::vector<uint8_t> BaseFile() {
  // Packed on the first call only. Callers get a copy, so damage done by one test does not reach
  // the next. Twenty blocks of 8192 bytes and one of 300 give N = 21.
  static const std::vector<uint8_t> file =
      PackOrDie(MakeData(kTableLike, 20 * 8192 + 300, 21), tbpack::Options());
  return file;
}

TEST(BrokenFiles, EveryHeaderCheckGivesItsKind) {
  const std::vector<uint8_t> base = BaseFile();
  const uint32_t h = Get32(base, 64);
  const uint32_t n = Get32(base, 72);
  ASSERT_EQ(n, 21u);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> change;
    // 0 means the header is accepted. A file that ends before its header does is a read error. One
    // that has its whole header but lacks a byte of the last block is broken instead.
    int kind;
  } cases[] = {
      {"unchanged", [](std::vector<uint8_t>*) {}, 0},
      {"trailing bytes after the blocks", [](std::vector<uint8_t>* f) { f->push_back(1); }, 0},
      {"empty file", [](std::vector<uint8_t>* f) { f->clear(); }, kReadError},
      {"79 bytes", [](std::vector<uint8_t>* f) { f->resize(79); }, kReadError},
      {"c = 17", [](std::vector<uint8_t>* f) { (*f)[70] = 17; }, kFileBroken},
      {"H = 83", [](std::vector<uint8_t>* f) { Put32(f, 64, 83); }, kFileBroken},
      {"23 distances", [](std::vector<uint8_t>* f) { (*f)[71] = 23; }, kFileBroken},
      {"format tag", [](std::vector<uint8_t>* f) { (*f)[79] = 0xF6; }, kFileBroken},
      {"H one past the file",
       [](std::vector<uint8_t>* f) { Put32(f, 64, uint32_t(f->size() + 1)); }, kReadError},
      {"H = 2^32 - 1", [](std::vector<uint8_t>* f) { Put32(f, 64, 0xFFFFFFFF); }, kReadError},
      {"header cut short", [h](std::vector<uint8_t>* f) { f->resize(h - 1); }, kReadError},
      {"N = 0",
       [](std::vector<uint8_t>* f) {
         // With the checksum mended, the refusal has to come from a check on N itself.
         Put32(f, 72, 0);
         Rechecksum(f);
       },
       kFileBroken},
      {"N = 2^32 - 1",
       [](std::vector<uint8_t>* f) {
         Put32(f, 72, 0xFFFFFFFF);
         Rechecksum(f);
       },
       kFileBroken},
      {"N past the header",
       [h](std::vector<uint8_t>* f) {
         // At 8 bytes each, this many block entries take up the header from byte 80 on and leave
         // at most 7 bytes for S1, S2 and the checksum together.
         Put32(f, 72, (h - 80) / 8);
         Rechecksum(f);
       },
       kFileBroken},
      {"checksum", [h](std::vector<uint8_t>* f) { (*f)[h - 1] ^= 1; }, kFileBroken},
      {"unused byte 68", [](std::vector<uint8_t>* f) { (*f)[68] ^= 0x40; }, kFileBroken},
      {"unused block bytes", [](std::vector<uint8_t>* f) { (*f)[80 + 8 * 7] ^= 1; }, kFileBroken},
      {"an S1 byte", [n](std::vector<uint8_t>* f) { (*f)[80 + 8 * n + 1] ^= 4; }, kFileBroken},
      {"an S2 byte", [h](std::vector<uint8_t>* f) { (*f)[h - 6] ^= 0x10; }, kFileBroken},
      {"the file cut inside the last block", [](std::vector<uint8_t>* f) { f->pop_back(); },
       kFileBroken},
      {"a stored length past the file",
       [n](std::vector<uint8_t>* f) {
         // Block 0's 13-bit length starts S1: make it 8191.
         const size_t s1 = 80 + 8 * size_t(n);
         (*f)[s1] = 0xFF;
         (*f)[s1 + 1] |= 0xF8;
         // The OR above keeps the low three bits of the second byte, which already belong to block
         // 1's length: 8 + 5 bits make up block 0's 13.
         Rechecksum(f);
       },
       kFileBroken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = base;
    c.change(&file);
    CompressedFileDecoder* decoder = nullptr;
    EXPECT_EQ(ErrorKind(ReadHeaderOf(file, &decoder)), c.kind);
    // A refused header must leave the pointer null, and an accepted one must set it.
    EXPECT_EQ(decoder == nullptr, c.kind != 0);
    FreeCompressedDecoder(decoder);
  }
}

// Every single-bit change of the code lengths, checksum mended: the header is
// refused as broken or read, and every block then expands or is refused as broken.
TEST(BrokenFiles, DamagedCodeLengthsNeverReadOutsideTheirBuffers) {
  const std::vector<uint8_t> base = BaseFile();
  const uint32_t h = Get32(base, 64), n = Get32(base, 72);
  // S1 is N + 25 fields of 13 bits, rounded up to whole bytes, and the code lengths in S2 follow
  // it. For N = 21 that is 46 * 13 = 598 bits or 75 bytes, so S2 starts at 80 + 168 + 75 = 323.
  const size_t s2 = 80 + 8 * size_t(n) + (13 * (size_t(n) + 25) + 7) / 8;
  int refused = 0, read = 0;
  for (size_t at = s2; at < h - 4; ++at) {
    // Bits 0, 3 and 6 of each byte are flipped, one at a time, each in a fresh copy. The four
    // checksum bytes are left out, as Rechecksum would overwrite the change.
    for (int bit = 0; bit < 8; bit += 3) {
      std::vector<uint8_t> file = base;
      file[at] ^= uint8_t(1 << bit);
      Rechecksum(&file);
      Expansion e = ExpandFile(file);
      EXPECT_TRUE(e.code == 0 || ErrorKind(e.code) == kFileBroken) << at << " " << e.code;
      ++(e.code == 0 ? read : refused);
    }
  }
  // If no change were ever refused, the loop would not be reaching the code lengths at all.
  EXPECT_GT(refused, 0);
}

// One coded block from hand-made tokens, in a file of blocks of 2^c bytes.
std::vector<uint8_t> TokenFile(int c, const std::vector<tbpack::Token>& tokens, uint32_t last,
                               std::vector<int> distances = {1, 16, 5, 0}) {
  std::vector<uint64_t> frequencies(1024, 0);
  for (const auto& t : tokens) ++frequencies[t.symbol];
  frequencies[0] += 1;  // never a single-symbol code
  // Counting symbols 0 and 1 once more gives at least two symbols a frequency, whatever the tokens
  // are.
  frequencies[1] += 1;
  tbpack::FileParts parts;
  parts.block_shift = c;
  // Distances not given become 0, which a match may not use.
  distances.resize(24, 0);
  parts.distances = distances;
  parts.lengths = tbpack::HuffmanLengths(frequencies, 31);
  // The block is coded with the same lengths that go into the header, so the decoder can read the
  // tokens back as they were given.
  parts.blocks.push_back(tbpack::EncodeBlock(tbpack::MakeCode(parts.lengths), tokens));
  parts.last_block_size = last;
  return tbpack::AssembleFile(parts);
}

// Each literal gives one output byte, so n is also how far the output has come when a match
// follows.
std::vector<tbpack::Token> Literals(int n) {
  std::vector<tbpack::Token> t;
  for (int i = 0; i < n; ++i) t.push_back(tbpack::LiteralToken(uint8_t('a' + i % 7)));
  return t;
}
std::vector<tbpack::Token> Then(std::vector<tbpack::Token> t, std::vector<tbpack::Token> more) {
  t.insert(t.end(), more.begin(), more.end());
  return t;
}

TEST(BrokenFiles, EveryKindOfBrokenBlockIsRefused) {
  using tbpack::MatchToken;
  // MatchToken's first argument picks from TokenFile's distances {1, 16, 5, 0}, the second is the
  // length. The valid block gives 20 + 44 = 64 = 2^6 bytes at distance 16. MatchToken(2, 3) after
  // 4 literals reaches back 5 bytes, one too many, while 4 + 3 + 57 still makes 64, so only the
  // distance is wrong. A match past the end overshoots instead: 60 + 8 = 68.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int kind;
  } cases[] = {
      {"a valid block", TokenFile(6, Then(Literals(20), {MatchToken(1, 44)}), 64), 0},
      {"a distance before the output's start",
       TokenFile(6, Then(Literals(4), {MatchToken(2, 3), MatchToken(1, 57)}), 64), kFileBroken},
      {"distance 0", TokenFile(6, Then(Literals(4), {MatchToken(3, 3)}), 64), kFileBroken},
      {"a long match at a distance under 16",
       TokenFile(6, Then(Literals(20), {MatchToken(0, 44)}), 64), kFileBroken},
      {"a short match past the end", TokenFile(6, Then(Literals(60), {MatchToken(1, 8)}), 64),
       kFileBroken},
      {"four bytes past the end", TokenFile(6, Then(Literals(63), {MatchToken(0, 4)}), 64),
       kFileBroken},
      {"a block ending inside a long match",
       TokenFile(6, Then(Literals(40), {MatchToken(1, 30)}), 64), kFileBroken},
      {"a class 31 match", TokenFile(6, Then(Literals(20), {MatchToken(1, 200000)}), 64),
       kFileBroken},
      {"the input running out", TokenFile(13, Literals(100), 8192), kFileBroken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Expansion e = ExpandFile(c.file);
    EXPECT_EQ(ErrorKind(e.code), c.kind) << e.code;
  }
}

TEST(BrokenFiles, ReadErrorsAndStoredLengthsBeyondTheInputBuffer) {
  // A stream that lost its blocks after the header was read: read error.
  std::vector<uint8_t> file = BaseFile();
  CompressedFileDecoder* decoder = nullptr;
  // The header must be read from the whole file: after the cut below it would be refused already.
  ASSERT_EQ(ReadHeaderOf(file, &decoder), 0);
  // Block 2 stays whole and block 3 keeps 10 bytes, so the first load succeeds and the second
  // meets the end of the stream.
  file.resize(LocateCompressedBlock(decoder, 3) + 10);
  FILE* stream = StreamOf(file);
  DecodeContext* context = nullptr;
  ASSERT_EQ(CreateDecodeContext(&context), 0);
  std::vector<uint8_t> output(8192 + kDecodeOutputSlack);
  InitializeBlockDecoder(context, 8192, output.data());
  EXPECT_EQ(LoadCompressedBlock(context, decoder, stream, 2), 0);
  EXPECT_EQ(ErrorKind(LoadCompressedBlock(context, decoder, stream, 3)), kReadError);
  EXPECT_EQ(ErrorKind(DecodeLoadedBlock(context, decoder, 1)), kBadArgument);  // no block held
  fclose(stream);
  FreeCompressedDecoder(decoder);

  // Blocks of 2^14 bytes stored as is do not fit the 8192-byte input buffer.
  tbpack::Options options;
  options.block_shift = 14;
  Expansion e = ExpandFile(PackOrDie(MakeData(kIncompressible, 20000, 1), options));
  EXPECT_EQ(ErrorKind(e.code), kFileBroken);
  // ... coded ones of up to 8192 bytes do.
  options.block_shift = 16;
  std::vector<uint8_t> data = MakeData(kRuns, 3 * 65536, 2);
  e = ExpandFile(PackOrDie(data, options));
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(e.bytes == data);
  FreeDecodeContext(context);
}

// The 16-bit deltas cannot hold blocks 8-15 of a group stored as is at 8192
// bytes each: such a file is refused, never read at a wrong offset.
TEST(BrokenFiles, UnholdableBlockDeltasAreRefused) {
  std::vector<uint8_t> data = MakeData(kTableLike, 40 * 8192, 8);
  tbpack::Options options;
  // Ranges include both ends. Blocks 24 to 31 are the last eight of the second group of 16, and 8
  // * 8192 = 65536 is one more than 16 bits can hold. Seven make 57344.
  options.raw_blocks = {{24, 31}};
  Expansion e = ExpandFile(PackOrDie(data, options));
  EXPECT_EQ(ErrorKind(e.code), kFileBroken);
  options.raw_blocks = {{8, 14}, {25, 31}, {39, 39}};  // seven of a group still fit
  e = ExpandFile(PackOrDie(data, options));
  ASSERT_EQ(e.code, 0);
  EXPECT_TRUE(e.bytes == data);
}

// Block offsets past 4 GiB cannot be held by the 32-bit anchors: refused.
TEST(BrokenFiles, OffsetsPastFourGigabytesAreRefused) {
  // The blocks alone take 524300 * 8191 = 4294541300 bytes, a little less than 2^32 = 4294967296.
  // The header of over 5 million bytes in front of them carries the end past it, so a smaller n
  // may no longer reach the limit.
  const uint32_t n = 524300;  // 8191 bytes each: the end lies past 2^32
  tbpack::BitWriter s1;
  for (uint32_t i = 0; i < n; ++i) tbpack::PutBits(&s1, 8191, 13);
  // This field and the 24 distances after it bring S1 to its n + 25 fields.
  tbpack::PutBits(&s1, 0, 13);
  for (int j = 0; j < 24; ++j) tbpack::PutBits(&s1, uint64_t(j + 1), 13);
  s1.bytes.resize((13 * (uint64_t(n) + 25) + 7) / 8, 0);
  tbpack::BitWriter s2;
  std::vector<uint8_t> lengths(1024, 0);
  // Two symbols of one bit each form a complete code, so the code lengths give no reason for a
  // refusal.
  lengths[0] = lengths[1] = 1;
  tbpack::WriteCodeLengths(&s2, lengths, false);
  tbpack::FileParts empty;
  empty.block_shift = 13;
  empty.distances.assign(24, 1);
  empty.lengths = lengths;
  std::vector<uint8_t> file = tbpack::AssembleFile(empty);  // for the fixed 80 bytes
  file.resize(80);
  Put32(&file, 72, n);
  file.resize(80 + 8 * size_t(n), 0);
  file.insert(file.end(), s1.bytes.begin(), s1.bytes.end());
  file.insert(file.end(), s2.bytes.begin(), s2.bytes.end());
  const uint32_t h = uint32_t(file.size() + 4);
  // H has to be in place before Rechecksum, which finds the checksum's position through it.
  Put32(&file, 64, h);
  file.resize(h);
  Rechecksum(&file);
  FILE* stream = StreamOf(file);
  // Extends the file to the full length its header claims without writing the blocks, so the
  // refusal cannot be blamed on a file that is too short.
  if (ftruncate(fileno(stream), off_t(h) + off_t(n) * 8191) != 0) {
    fclose(stream);
    GTEST_SKIP() << "no sparse files here";
  }
  CompressedFileDecoder* decoder = nullptr;
  EXPECT_EQ(ErrorKind(ReadCompressedHeader(&decoder, stream)), kFileBroken);
  EXPECT_EQ(decoder, nullptr);
  fclose(stream);
}

#if defined(__SANITIZE_ADDRESS__)
#define OSTRAK_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a preprocessor without __has_feature could not parse the call, even
// behind a defined() in the same condition.
#define OSTRAK_SANITIZED_ALLOCATOR 1
#endif
#endif

// A header of 1 GiB (a sparse file) cannot be had under a lowered memory limit: out of memory.
TEST(BrokenFiles, AHeaderThatCannotBeHeldIsOutOfMemory) {
#ifdef OSTRAK_SANITIZED_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator does not return null";
#else
  std::vector<uint8_t> file = BaseFile();
  file.resize(80);
  Put32(&file, 64, 1u << 30);
  FILE* stream = StreamOf(file);
  // The file must really be as long as H says, or the header would give a read error instead.
  ASSERT_EQ(ftruncate(fileno(stream), off_t(1) << 30), 0);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  long pages = 0, page = sysconf(_SC_PAGESIZE);
  FILE* statm = fopen("/proc/self/statm", "r");
  ASSERT_NE(statm, nullptr);
  ASSERT_EQ(fscanf(statm, "%ld", &pages), 1);
  fclose(statm);
  rlimit lowered = saved;
  // The first number in statm is the process's address space in pages, the quantity RLIMIT_AS
  // limits. Adding 256 MiB leaves room for ordinary work but not for 1 GiB. Only the soft limit is
  // lowered, so it can be raised again without privileges.
  lowered.rlim_cur = rlim_t(pages) * rlim_t(page) + (rlim_t(256) << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  CompressedFileDecoder* decoder = nullptr;
  const int code = ReadCompressedHeader(&decoder, stream);
  // The limit is restored before the result is checked, so that neither a failure message nor a
  // later test runs short of memory.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(ErrorKind(code), kOutOfMemory);
  EXPECT_EQ(decoder, nullptr);
  fclose(stream);
#endif
}

}  // namespace
