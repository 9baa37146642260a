// The compressed-file reader and block decoder against the format's own
// examples and files assembled by hand, bit by bit.
#include "tablebases/decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tablebases/compressed_files.h"

namespace {

// Bytes from a text of '0' and '1' (other characters ignored), first bit highest,
// padded with zero bits.
std::vector<uint8_t> Bits(const std::string& text) {
  std::vector<uint8_t> bytes;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) bytes.push_back(0);
    if (c == '1') bytes.back() |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  return bytes;
}

// The checksum as the format's second description gives it: the reflected
// CRC-32 register update from 0, no final inversion, over each byte's complement.
uint32_t BitwiseChecksum(const uint8_t* bytes, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h ^= uint8_t(~bytes[i]);
    for (int k = 0; k < 8; ++k) h = (h & 1) ? (h >> 1) ^ 0xEDB88320u : h >> 1;
  }
  return h;
}

void Append32(std::vector<uint8_t>* file, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) file->push_back(uint8_t(v >> s));
}

// A file from its parts: c, N, S1 and S2 as bit texts, then the blocks.
std::vector<uint8_t> HandFile(int c, uint32_t n, const std::string& s1, const std::string& s2,
                              const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> file(kSignatureBanner, kSignatureBanner + 64);
  std::vector<uint8_t> b1 = Bits(s1), b2 = Bits(s2);
  b1.resize((size_t(c) * (n + 25) + 7) / 8, 0);
  const uint32_t header = uint32_t(80 + 8 * n + b1.size() + b2.size() + 4);
  Append32(&file, header);
  file.push_back(0xAA);  // bytes 68-69 are not used
  file.push_back(0x55);
  file.push_back(uint8_t(c));
  file.push_back(24);
  Append32(&file, n);
  Append32(&file, 0x004001F5);
  for (uint32_t i = 0; i < 8 * n; ++i) file.push_back(uint8_t(i));  // not used either
  file.insert(file.end(), b1.begin(), b1.end());
  file.insert(file.end(), b2.begin(), b2.end());
  Append32(&file, BitwiseChecksum(file.data(), file.size()));
  file.insert(file.end(), blocks.begin(), blocks.end());
  return file;
}

std::string Field(uint32_t value, int bits) {
  std::string s;
  for (int i = bits - 1; i >= 0; --i) s += ((value >> i) & 1) ? '1' : '0';
  return s;
}

// S1 of c-bit fields: the stored lengths, the last block's size, then 24 distances.
std::string S1(int c, std::vector<uint32_t> values, std::vector<uint32_t> distances) {
  std::string s;
  distances.resize(24, 0);
  for (uint32_t v : values) s += Field(v, c) + " ";
  for (uint32_t d : distances) s += Field(d, c) + " ";
  return s;
}

// Code lengths of file A: 66 'B' 1, 65 'A' 2, 259 (distance 0, length 4) 3, 301
// (distance 1, length 14) 4 and 303 (distance 1, class 15) 4, in the two-level form.
// Code A: 32 '0', 0 '100', 1 '101', 2 '110', 3 '1110', 4 '1111'; code B: 35 '00',
// 37 '01', 39 '10', 41 '11'.
const char kFileACodeLengths[] =
    "0 "                                             // some lengths are not 0
    "0 00011 "                                       // the 128 auxiliary lengths, width 3
    "011 011 011 100 100 "                           // A: symbols 0-4
    "000 1111 000 1010 "                             // 27 zeros
    "001 "                                           // A: symbol 32
    "000 1111 000 1111 000 1111 000 1111 000 0001 "  // 66 zeros
    "010 000 0000 010 000 0000 010 000 0000 010 "    // B: 35, 37, 39, 41
    "000 1111 000 0101 "                             // 22 zeros
    "0 01 00000 "                                    // 65 zeros: 2^5 + 0 + 33
    "110 101 "                                       // 2, 1
    "0 10 0011111 "                                  // 192 zeros: 2^7 + 31 + 33
    "1110 "                                          // 3
    "0 00 000 "                                      // 41 zeros: 2^3 + 0 + 33
    "1111 100 1111 "                                 // 4, 0, 4
    "0 11 010101111 ";                               // 720 zeros: 2^9 + 175 + 33

// Block 0 of file A: A B (d1 L4) A B A B A B A B A B (d16 L17) (d16 L17) (d16 L14).
const char kFileABlock0[] = "10 0 110 100 100 100 100 100 1111 1 1111 1 1110";
const char kFileAExpansion[] = "ABBBBBABABABABABABBBBBABABABABABABBBBBABABABABABABBBBBABABABABAB";

std::vector<uint8_t> FileA() {
  std::vector<uint8_t> blocks = Bits(kFileABlock0);                  // 35 bits: 5 bytes
  for (char c : std::string("HELLO")) blocks.push_back(uint8_t(c));  // stored as is
  return HandFile(6, 2, S1(6, {5, 5, 5}, {1, 16}), kFileACodeLengths, blocks);
}

TEST(CompressedFormat, TheFormatsOwnExamples) {
  // The checksum of "abc", in the table form and the bitwise form.
  EXPECT_EQ(CalculateChecksum(reinterpret_cast<const uint8_t*>("abc"), 3), 0xCADBBEC2u);
  EXPECT_EQ(BitwiseChecksum(reinterpret_cast<const uint8_t*>("abc"), 3), 0xCADBBEC2u);

  // Code lengths against the codes they give and the sets refused.
  struct CodeCase {
    std::vector<uint8_t> lengths;
    int kind;                        // 0 or the error kind
    std::vector<std::string> codes;  // each symbol's code when valid
    int lone;                        // else the symbol every decode gives without bits
  } codes[] = {
      {{2, 1, 3, 3}, 0, {"10", "0", "110", "111"}, -1},
      {{1, 2, 3, 3}, 0, {"0", "10", "110", "111"}, -1},
      {{1, 2, 2, 2}, kFileBroken, {}, -1},  // over-full
      {{1, 2}, kFileBroken, {}, -1},        // incomplete
      {{0, 2, 0}, kFileBroken, {}, -1},     // a single symbol must have length 1
      {{0, 1, 0}, 0, {}, 1},                // ... and then costs no bits
      {{0, 0, 0}, 0, {}, 0},                // none in use: symbol 0 without bits
      {{32, 1}, kFileBroken, {}, -1},
  };
  for (const CodeCase& c : codes) {
    for (int direct_bits : {1, 2, 8}) {
      SCOPED_TRACE(testing::Message() << "lengths " << testing::PrintToString(c.lengths)
                                      << ", direct bits " << direct_bits);
      std::vector<int16_t> table((1 << direct_bits) + 2 * c.lengths.size());
      const int result =
          BuildHuffmanDecoder(table.data(), c.lengths.data(), int(c.lengths.size()), direct_bits);
      EXPECT_EQ(ErrorKind(result), c.kind);
      if (c.kind != 0) continue;
      std::vector<std::string> streams = c.codes;
      if (c.lone >= 0) streams = {"", "1", "0110"};
      for (size_t s = 0; s < streams.size(); ++s) {
        // The code followed by other bits: exactly its own bits are consumed.
        std::vector<uint8_t> bytes = Bits(streams[s] + "1011");
        HeaderBitReader reader{bytes.data(), 0, bytes.size() * 8};
        int symbol = -1;
        ASSERT_EQ(DecodeHeaderSymbol(&reader, table.data(), direct_bits, &symbol), 0);
        EXPECT_EQ(symbol, c.lone >= 0 ? c.lone : int(s));
        EXPECT_EQ(reader.bit_position, c.lone >= 0 ? 0u : streams[s].size());
      }
    }
  }
  // The packer's canonical codes are the same.
  tbpack::Code packed = tbpack::MakeCode({2, 1, 3, 3});
  EXPECT_EQ(packed.codes, (std::vector<uint32_t>{0b10, 0b0, 0b110, 0b111}));

  // Code-length streams in the direct and the two-level form.
  struct LengthCase {
    const char* name;
    std::string bits;
    int count;
    int kind;
    std::vector<std::pair<int, int>> runs;  // (length, repeat) when valid
  } streams[] = {
      {"all zero", "1", 20, 0, {{0, 20}}},
      {"r = 15 gives 16 zeros", "0 00010 01 00 1111 11", 18, 0, {{1, 1}, {0, 16}, {3, 1}}},
      {"a zero run past count", "0 00010 01 00 1111", 16, kFileBroken, {}},
      {"width 0", "0 00000 1", 4, kFileBroken, {}},
      {"stream too short", "0 00010 01", 4, kFileBroken, {}},
      // Two-level: A = {1 '0', 35 '10', 36 '11'}, B = {32 '0', 33 '1'}.
      {"runs with exponents",
       "0 0 00010 00 0000 01 00 1111 00 1111 00 0000 10 10 00 1111 00 1111 00 1111 00 1010 01 01 "
       "00 1111 00 1101 "
       "10 0 11 1 0 10 1 1 " +
           std::string(95, '0'),
       200,
       0,
       {{3, 34}, {4, 35}, {3, 36}, {1, 95}}},
      {"a run past count",
       "0 0 00010 00 0000 01 00 1111 00 1111 00 0000 10 10 00 1111 00 1111 00 1111 00 1010 01 01 "
       "00 1111 00 1101 "
       "10 0 11 1 0 10 1 1 10 0",
       130,
       kFileBroken,
       {}},
  };
  for (const LengthCase& c : streams) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = Bits(c.bits);
    HeaderBitReader reader{bytes.data(), 0, bytes.size() * 8};
    std::vector<uint8_t> lengths(c.count, 99);
    EXPECT_EQ(ErrorKind(ReadCodeLengths(&reader, lengths.data(), c.count)), c.kind);
    if (c.kind != 0) continue;
    std::vector<uint8_t> expected;
    for (auto [length, repeat] : c.runs) expected.insert(expected.end(), repeat, uint8_t(length));
    EXPECT_EQ(lengths, expected);
  }

  // Match symbols: length classes and their extra bits (the packer's side of it).
  struct ClassCase {
    uint32_t length;
    int k;
    uint32_t extra;
    int bits;
  } classes[] = {{1, 0, 0, 0},        {4, 3, 0, 0},
                 {5, 4, 0, 0},        {15, 14, 0, 0},
                 {16, 15, 0, 1},      {17, 15, 1, 1},
                 {18, 16, 0, 2},      {21, 16, 3, 2},
                 {22, 17, 0, 3},      {29, 17, 7, 3},
                 {65550, 30, 0, 16},  {131085, 30, 65535, 16},
                 {131086, 31, 0, 17}, {262157, 31, 131071, 17}};
  for (const ClassCase& c : classes) {
    tbpack::Token t = tbpack::MatchToken(5, c.length);
    EXPECT_EQ(t.symbol, 256 + 32 * 5 + c.k) << c.length;
    EXPECT_EQ(t.extra, c.extra) << c.length;
    EXPECT_EQ(t.extra_bits, c.bits) << c.length;
  }

  // The signature: any differing byte of the 64, the four zeros included, is a read error.
  std::vector<uint8_t> file = FileA();
  for (int i = 0; i < 64; ++i) {
    std::vector<uint8_t> changed = file;
    changed[i] ^= 0x20;
    CompressedFileDecoder* decoder = nullptr;
    EXPECT_EQ(ErrorKind(ReadHeaderOf(changed, &decoder)), kReadError) << "byte " << i;
    EXPECT_EQ(decoder, nullptr);
  }
}

TEST(CompressedFormat, FilesAssembledByHandExpandAsTheFormatSays) {
  // File A: 64-byte blocks; block 0 coded with short and long matches, block 1
  // the short last block stored as is; the code lengths use exponent runs.
  {
    CompressedFileDecoder* decoder = nullptr;
    ASSERT_EQ(ReadHeaderOf(FileA(), &decoder), 0);
    EXPECT_EQ(decoder->block_size, 64);
    EXPECT_EQ(decoder->block_count, 2);
    EXPECT_EQ(decoder->last_block_size, 5);
    EXPECT_EQ(decoder->distances[0], 1);
    EXPECT_EQ(decoder->distances[1], 16);
    EXPECT_EQ(CompressedFileExpandedSize(decoder), 69u);
    EXPECT_EQ(CompressedDecoderMemory(decoder), 20632u + 0 + 2 * 3);
    FreeCompressedDecoder(decoder);
    Expansion e = ExpandFile(FileA());
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(std::string(e.bytes.begin(), e.bytes.end()), std::string(kFileAExpansion) + "HELLO");
  }
  // File B: no symbol in use; its coded block of one byte expands to 16 zeros,
  // the last block of 3 bytes is stored as is.
  {
    std::vector<uint8_t> blocks = {0xFF, 7, 8, 9};
    Expansion e = ExpandFile(HandFile(4, 2, S1(4, {1, 3, 3}, {1}), "1", blocks));
    ASSERT_EQ(e.code, 0);
    std::vector<uint8_t> expected(19, 0);
    expected[16] = 7;
    expected[17] = 8;
    expected[18] = 9;
    EXPECT_EQ(e.bytes, expected);
  }
  // File C: a code of the single literal 'Z' (length 1): each coded block repeats it
  // without reading a bit, whatever its stored bytes. Code A: 1 '0', 32 '1'; code B:
  // 37 '0', 41 '1'.
  {
    const std::string lengths =
        "0 0 00001 0 0000 1 0 1111 0 1101 1 0 1111 0 1111 0 1111 0 1111 0 0011 1 0 0010 1 "
        "0 1111 0 0101 "
        "1 0 11001 0 1 1 110000100";
    std::vector<uint8_t> blocks = {0x12, 0x34, 0x56, 0xAB};
    Expansion e = ExpandFile(HandFile(5, 3, S1(5, {2, 1, 1, 20}, {3}), lengths, blocks));
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(std::string(e.bytes.begin(), e.bytes.end()), std::string(32 + 32 + 20, 'Z'));
  }
}

TEST(BlockDecoder, ExpandsInPiecesAsInOneCall) {
  FILE* stream = StreamOf(FileA());
  CompressedFileDecoder* decoder = nullptr;
  ASSERT_EQ(ReadCompressedHeader(&decoder, stream), 0);
  DecodeContext* context = nullptr;
  ASSERT_EQ(CreateDecodeContext(&context), 0);
  std::vector<uint8_t> output(64 + kDecodeOutputSlack);
  ASSERT_EQ(InitializeBlockDecoder(context, 8192, output.data()), 0);
  ASSERT_EQ(LoadCompressedBlock(context, decoder, stream, 0), 0);
  EXPECT_EQ(context->expected_size, 64);
  // Byte 20 lies inside the first long match; 40 inside the second.
  for (int end : {20, 21, 40, 64}) ASSERT_EQ(DecodeLoadedBlock(context, decoder, end), 0);
  EXPECT_EQ(std::string(output.begin(), output.begin() + 64), kFileAExpansion);
  // Bad arguments: length 0 or past the block, block N, no context.
  EXPECT_EQ(ErrorKind(DecodeLoadedBlock(context, decoder, 0)), kBadArgument);
  EXPECT_EQ(ErrorKind(DecodeLoadedBlock(context, decoder, 65)), kBadArgument);
  EXPECT_EQ(ErrorKind(LoadCompressedBlock(context, decoder, stream, 2)), kBadArgument);
  EXPECT_EQ(ErrorKind(LoadCompressedBlock(nullptr, decoder, stream, 0)), kBadArgument);
  EXPECT_EQ(ErrorKind(DecodeLoadedBlock(nullptr, decoder, 1)), kBadArgument);
  EXPECT_EQ(ErrorKind(InitializeBlockDecoder(nullptr, 8192, output.data())), kBadArgument);
  EXPECT_EQ(ErrorKind(ReadCompressedHeader(nullptr, stream)), kBadArgument);
  // Block N - 1 is the short last block.
  ASSERT_EQ(LoadCompressedBlock(context, decoder, stream, 1), 0);
  EXPECT_EQ(context->expected_size, 5);
  EXPECT_EQ(ErrorKind(DecodeLoadedBlock(context, decoder, 6)), kBadArgument);
  FreeDecodeContext(context);
  FreeCompressedDecoder(decoder);
  fclose(stream);
}

}  // namespace

namespace {

// Every check gives a code of its own: the kind for the callers, and a tag
// above it that tells the checks apart.
TEST(CompressedFormat, EveryCheckHasATagOfItsOwn) {
  struct Check {
    const char* name;
    int code;
    int kind;
  };
  std::vector<Check> checks;
  auto lengths_code = [](const std::string& bits, int count) {
    std::vector<uint8_t> bytes = Bits(bits);
    HeaderBitReader reader{bytes.data(), 0, bytes.size() * 8};
    std::vector<uint8_t> lengths(size_t(count), 0);
    return ReadCodeLengths(&reader, lengths.data(), count);
  };
  auto code_of = [](std::vector<uint8_t> lengths) {
    std::vector<int16_t> table(256 + 2 * lengths.size());
    return BuildHuffmanDecoder(table.data(), lengths.data(), int(lengths.size()), 8);
  };
  checks.push_back({"a length of 32", code_of({32, 1}), kFileBroken});
  checks.push_back({"a stored length value of 32", lengths_code("0 00110 100000", 4), kFileBroken});
  checks.push_back({"an odd count at a length", code_of({1, 2, 2, 2}), kFileBroken});
  checks.push_back({"a final sum other than 1", code_of({1, 1, 1, 1}), kFileBroken});
  checks.push_back(
      {"a direct zero run past count", lengths_code("0 00010 01 00 1111", 16), kFileBroken});
  checks.push_back({"a two-level run past count",
                    lengths_code("0 0 00010 00 0000 01 00 1111 00 1111 00 0000 10 10 00 1111 00 "
                                 "1111 00 1111 00 1010 01 01 00 1111 00 1101 10 0 11 1 0 10 1 1 "
                                 "10 0",
                                 130),
                    kFileBroken});
  const std::string sixteen_zeros = "00 1111 ";
  std::string zeros_127, zeros_63;
  for (int i = 0; i < 7; ++i) zeros_127 += sixteen_zeros;
  zeros_127 += "00 1110 ";
  for (int i = 0; i < 3; ++i) zeros_63 += sixteen_zeros;
  zeros_63 += "00 1110 ";
  checks.push_back(
      {"auxiliary code A broken", lengths_code("0 0 00010 10 " + zeros_127, 1024), kFileBroken});
  checks.push_back({"auxiliary code B broken",
                    lengths_code("0 0 00010 01 " + zeros_63 + "10 " + zeros_63, 1024),
                    kFileBroken});

  // Block functions: contexts, decoders and streams that are missing or not ready.
  FILE* stream = StreamOf(FileA());
  CompressedFileDecoder* decoder = nullptr;
  ASSERT_EQ(ReadCompressedHeader(&decoder, stream), 0);
  DecodeContext* context = nullptr;
  ASSERT_EQ(CreateDecodeContext(&context), 0);
  checks.push_back({"loading into a context without output",
                    LoadCompressedBlock(context, decoder, stream, 0), kBadArgument});
  std::vector<uint8_t> output(64 + kDecodeOutputSlack);
  InitializeBlockDecoder(context, 8192, output.data());
  static CompressedFileDecoder unchecked;
  checks.push_back({"initializing no context", InitializeBlockDecoder(nullptr, 8192, output.data()),
                    kBadArgument});
  checks.push_back(
      {"loading into no context", LoadCompressedBlock(nullptr, decoder, stream, 0), kBadArgument});
  checks.push_back({"loading with an unchecked decoder",
                    LoadCompressedBlock(context, &unchecked, stream, 0), kBadArgument});
  checks.push_back(
      {"loading from no stream", LoadCompressedBlock(context, decoder, nullptr, 0), kBadArgument});
  ASSERT_EQ(LoadCompressedBlock(context, decoder, stream, 0), 0);
  checks.push_back(
      {"decoding into no context", DecodeLoadedBlock(nullptr, decoder, 64), kBadArgument});
  checks.push_back({"decoding with an unchecked decoder",
                    DecodeLoadedBlock(context, &unchecked, 64), kBadArgument});
  CompressedFileDecoder* none = nullptr;
  checks.push_back({"a header from no stream", ReadCompressedHeader(&none, nullptr), kBadArgument});
  FreeDecodeContext(context);
  FreeCompressedDecoder(decoder);
  fclose(stream);

  // Blocks of 16 bytes with file A's code ('B' 0, 'A' 10) that need more bits
  // than they store: 8 A and then 8 B read from the look-ahead (the window
  // never refills past it), and 4 A with 12 B (it would have to).
  Expansion past_block =
      ExpandFile(HandFile(4, 1, S1(4, {2, 0}, {1}), kFileACodeLengths, {0xAA, 0xAA}));
  checks.push_back({"bits used past the stored block", past_block.code, kFileBroken});
  Expansion past_slack = ExpandFile(HandFile(4, 1, S1(4, {1, 0}, {1}), kFileACodeLengths, {0xAA}));
  checks.push_back({"a refill past the look-ahead", past_slack.code, kFileBroken});

  for (size_t i = 0; i < checks.size(); ++i) {
    SCOPED_TRACE(checks[i].name);
    EXPECT_EQ(ErrorKind(checks[i].code), checks[i].kind);
    EXPECT_NE(checks[i].code >> 8, 0);
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(checks[i].code, checks[j].code) << "the same code as " << checks[j].name;
  }
}

}  // namespace

namespace {

// File D: codes past the 13 bits of the direct table (two of 14 bits, one of
// exactly 13), match classes with extra bits, and ten blocks, so that blocks 8
// and 9 are found by counting back from the anchor after them. Main code: 'A' 1
// bit, 'B' 2, 304 (distance 1, class 16) 3, 305 (distance 1, class 17) 4, 259
// (distance 0, length 4) 5, 'a' to 'h' 6 to 13, 'Z' and 'i' 14. Code A: 32 '000',
// 1 to 14 '0010' to '1111'; code B: 4 '00', 21 '01', 35 '100', 37 '101', 38
// '110', 41 '111'.
const char kFileDCodeLengths[] =
    "0 "
    "0 00011 "                                                  // auxiliary lengths, width 3
    "000 0000 "                                                 // A: symbol 0 unused
    "100 100 100 100 100 100 100 100 100 100 100 100 100 100 "  // A: 1-14
    "000 1111 000 0000 "                                        // 17 zeros
    "011 "                                                      // A: 32
    "000 1111 000 1111 000 0010 "                               // 35 zeros
    "010 000 1111 010 000 1100 "                                // B: 4, 16 zeros, 21, 13 zeros
    "011 000 0000 011 011 000 0001 011 "                        // B: 35, 0, 37, 38, 2 zeros, 41
    "000 1111 000 0101 "                                        // 22 zeros
    "000 101 00000 "                                            // 65 zeros: 2^5 + 0 + 33
    "0010 0011 "                                                // 'A' 1, 'B' 2
    "000 01 "                                                   // 23 zeros
    "1111 "                                                     // 'Z' 14
    "000 00 "                                                   // 6 zeros
    "0111 1000 1001 1010 1011 1100 1101 1110 1111 "             // 'a'-'h' 6-13, 'i' 14
    "000 110 111000 "                                           // 153 zeros: 2^6 + 56 + 33
    "0110 "                                                     // 259: 5
    "000 100 011 "                                              // 44 zeros: 2^3 + 3 + 33
    "0100 0101 "                                                // 304: 3, 305: 4
    "000 111 010101101 ";                                       // 718 zeros: 2^9 + 173 + 33

// Z A B i (d0 L4) h a b c d e f g (d1, class 16, x 3: 21) (d1, class 17, x 5: 27).
const char kFileDBlock[] =
    "11111111111110 0 10 11111111111111 11110 1111111111110 111110 1111110 11111110 "
    "111111110 1111111110 11111111110 111111111110 110 11 1110 101";

TEST(CompressedFormat, LongCodesLongClassesAndBlocksCountedBack) {
  const std::vector<uint8_t> coded = Bits(kFileDBlock);  // 124 bits: 16 bytes
  ASSERT_EQ(coded.size(), 16u);
  std::vector<uint8_t> blocks, expected;
  std::string period = "ZABiiiiihabcdefg";
  std::string coded_block;
  while (coded_block.size() < 64) coded_block += period;
  std::vector<uint32_t> stored;
  for (int b = 0; b < 9; ++b) {
    if (b < 2 || b == 8) {
      blocks.insert(blocks.end(), coded.begin(), coded.end());
      expected.insert(expected.end(), coded_block.begin(), coded_block.end());
      stored.push_back(16);
    } else {
      for (int i = 0; i < 64; ++i) blocks.push_back(uint8_t(b * 7 + i));
      expected.insert(expected.end(), blocks.end() - 64, blocks.end());
      stored.push_back(0);  // 64, stored as is
    }
  }
  blocks.push_back(0x40);  // the last block: A B A, 4 bits
  for (char c : std::string("ABA")) expected.push_back(uint8_t(c));
  stored.push_back(1);
  stored.push_back(3);  // the last block's expanded size
  const std::vector<uint8_t> file =
      HandFile(6, 10, S1(6, stored, {1, 16}), kFileDCodeLengths, blocks);

  CompressedFileDecoder* decoder = nullptr;
  ASSERT_EQ(ReadHeaderOf(file, &decoder), 0);
  const uint32_t h =
      uint32_t(file[64]) << 24 | uint32_t(file[65]) << 16 | uint32_t(file[66]) << 8 | file[67];
  const uint32_t starts[] = {0, 16, 32, 96, 160, 224, 288, 352, 416, 432, 433};
  for (uint32_t i = 0; i <= 10; ++i)
    EXPECT_EQ(LocateCompressedBlock(decoder, i), h + starts[i]) << i;
  EXPECT_EQ(decoder->last_block_size, 3);
  FreeCompressedDecoder(decoder);
  Expansion e = ExpandFile(file);
  ASSERT_EQ(e.code, 0);
  EXPECT_TRUE(e.bytes == expected);
}

}  // namespace
