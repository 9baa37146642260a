// The test packer: writes plain table bytes as a compressed table file (the
// 64-byte signature, big-endian header, checksum, block sizes, distances and
// code lengths, then the blocks, Huffman and LZ coded or stored as is). Its
// pieces are open so that tests can assemble unusual or broken files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tbpack {

constexpr int kSymbols = 1024;
constexpr int kDistances = 24;

// Bits written most significant first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t bit_count = 0;
};
void PutBits(BitWriter* writer, uint64_t value, int bits);

// A canonical code: lengths per symbol and the codes they give.
struct Code {
  int count = 0;
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  int used = 0;  // symbols with a length; with one, a symbol costs no bits
};
Code MakeCode(const std::vector<uint8_t>& lengths);
void PutSymbol(BitWriter* writer, const Code& code, int symbol);
// Huffman lengths of at most `limit` bits for the frequencies (a single used symbol gets 1).
std::vector<uint8_t> HuffmanLengths(const std::vector<uint64_t>& frequencies, int limit);

// One step of a coded block: a symbol and the extra bits after it.
struct Token {
  uint16_t symbol;
  uint32_t extra;
  int extra_bits;
};
Token LiteralToken(uint8_t byte);
// A match of `length` bytes (1 .. 262157) at distance number j (0..23).
Token MatchToken(int j, uint32_t length);
std::vector<uint8_t> EncodeBlock(const Code& code, const std::vector<Token>& tokens);

// The code lengths as the header stores them (direct form up to 128, two-level beyond).
void WriteCodeLengths(BitWriter* writer, const std::vector<uint8_t>& lengths, bool run_exponents);

// Everything a file holds, blocks already stored.
struct FileParts {
  int block_shift = 13;
  std::vector<int> distances;                // 24
  std::vector<uint8_t> lengths;              // 1024 main-code lengths
  std::vector<std::vector<uint8_t>> blocks;  // stored bytes per block
  uint32_t last_block_size = 0;              // expanded length of the last block
  bool run_exponents = false;
};
std::vector<uint8_t> AssembleFile(const FileParts& parts);

// What the switches of tbpack force.
struct Options {
  int block_shift = 13;
  bool long_codes = false;     // a code with lengths over 13 bits
  bool zero_code = false;      // no symbol in use: coded blocks are all zeros
  bool single_symbol = false;  // one literal of length 1: coded blocks repeat it
  std::vector<std::pair<uint32_t, uint32_t>> raw_blocks;  // ranges stored as is
  bool long_matches = false;   // matches only of 17 bytes or more (classes with extra bits)
  bool run_exponents = false;  // long runs of code lengths with an exponent
  int64_t length = -1;         // pack only this many bytes of the input
};

struct Stats {
  uint64_t input_bytes = 0, output_bytes = 0;
  uint32_t blocks = 0, raw_blocks = 0;
  int max_code_length = 0;
  uint64_t long_class_matches = 0;  // matches of 16 bytes or more
  uint32_t max_stored = 0;
};

bool Pack(const std::vector<uint8_t>& data, const Options& options, std::vector<uint8_t>* file,
          Stats* stats, std::string* error);
// Parses the switches (argv[1 ..] up to the two names); false with a message on a bad one.
bool ParseOptions(int argc, char** argv, Options* options, std::vector<std::string>* names,
                  std::string* error);

}  // namespace tbpack
