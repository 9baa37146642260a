// The test packer's pieces: bit writer, canonical codes, LZ parse over 24
// distances, block coding and the header.
#include "tools/pack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <queue>

namespace tbpack {

namespace {

// Exactly 64 bytes, the closing zeros included, because AssembleFile copies the whole array and
// counts it in the fixed 80 bytes that start the header.
const uint8_t kBanner[64] = {'C', 'o', 'm', 'p', 'r', 'e', 's',  's',  'e', 'd', ' ', 'b', 'y',
                             ' ', 'V', 'O', 'R', 'N', 'A', 'L',  'E',  'X', ' ', 'v', ' ', '1',
                             '.', '0', ' ', '(', 'c', ')', ' ',  '1',  '9', '9', '1', '-', '-',
                             '1', '9', '9', '8', ' ', 'T', 'e',  'o',  'd', 'a', 'r', ' ', 'V',
                             'o', 'm', 'l', 'i', 's', 'k', '\r', '\n', 0,   0,   0,   0};

uint32_t Checksum(const uint8_t* bytes, size_t length) {
  static uint32_t table[256];
  // The table is filled on the first call. Its entry 1 comes out nonzero, so it can serve as the
  // mark that the work is done.
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t a = i;
      for (int k = 0; k < 8; ++k) a = (a & 1) ? a >> 1 : (a >> 1) ^ 0xEDB88320u;
      table[i] = a;
    }
  }
  // The sum starts at 0 and is returned without a final inversion, so a routine that presets or
  // inverts its register gives another value for the same bytes.
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) h = (h >> 8) ^ table[(h ^ bytes[i]) & 0xFF];
  return h;
}

void PutBigEndian32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

// Zero gives -1, which lets a caller add 1 to get the number of bits a value needs: 3 gives 1, so
// two bits.
int FloorLog2(uint64_t v) {
  int n = -1;
  while (v) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Lengths in a chain (1, 2, ... m) for the most frequent symbols and a balanced
// subtree for the rest, so that codes pass 13 bits.
std::vector<uint8_t> LongCodeLengths(const std::vector<uint64_t>& frequencies) {
  const int count = int(frequencies.size());
  std::vector<int> order;
  for (int s = 0; s < count; ++s)
    if (frequencies[s]) order.push_back(s);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return frequencies[a] > frequencies[b]; });
  // Unused symbols fill the list up to 40, so that even data with few distinct symbols gets the
  // full chain of 20 lengths and a subtree below it.
  for (int s = 0; s < count && int(order.size()) < 40; ++s)
    if (!frequencies[s]) order.push_back(s);
  std::vector<uint8_t> lengths(count, 0);
  const int n = int(order.size());
  const int m = std::min(20, n - 1);
  for (int i = 0; i < m; ++i) lengths[order[i]] = uint8_t(i + 1);
  const int rest = n - m;
  int q = 0;
  while ((1 << q) < rest) ++q;
  // With 40 symbols, 20 are left for the subtree: q is 5, so 32 - 20 = 12 of them get length 24
  // and the other 8 get 25. Together they use up exactly the code space the chain leaves, 2^-20.
  // Up to 1044 symbols the lengths stay within 30, below the 32 that WriteCodeLengths can express.
  const int shallow = (1 << q) - rest;  // leaves one level up in the subtree
  for (int i = 0; i < rest; ++i) lengths[order[m + i]] = uint8_t(i < shallow ? m + q - 1 : m + q);
  if (rest == 1) lengths[order[m]] = uint8_t(m);
  return lengths;
}

struct Parse {
  std::vector<Token> tokens;
  std::vector<uint64_t> frequencies;
};

// Greedy parse of one block. With costs, a match is taken when it costs fewer
// bits than its bytes as literals; without, from 3 bytes on.
void ParseBlock(const uint8_t* block, int size, const std::vector<int>& distances,
                const std::vector<uint8_t>* costs, bool long_only, std::vector<Token>* tokens) {
  tokens->clear();
  // ChooseDistances may pad its list with repeats or zeros. Of equal distances the first number is
  // kept, so that the same match is not spread over several symbols.
  std::vector<int> unique;  // distance numbers of the distinct distances
  for (int j = 0; j < kDistances; ++j) {
    bool seen = false;
    for (int u : unique) seen |= distances[u] == distances[j];
    if (!seen && distances[j] > 0) unique.push_back(j);
  }
  // A literal without a code yet is priced at 9 bits, and a match symbol without one at 14 below.
  // Both stay possible, because the next round builds a code from whatever tokens were chosen.
  auto literal_cost = [&](uint8_t b) { return costs && (*costs)[b] ? (*costs)[b] : 9; };
  for (int p = 0; p < size;) {
    int best_length = 0, best_j = -1;
    for (int j : unique) {
      const int d = distances[j];
      // A match may not reach back before the start of its own block, so each block can be decoded
      // without its neighbours.
      if (d > p) continue;
      int max = size - p;
      // Distances below 16 give at most 16 bytes per match. In a run of 40 equal bytes the parse
      // emits a literal, 16 bytes at distance 1, and then the remaining 23 at distance 16, which
      // is usable from position 16 on.
      if (d < 16) max = std::min(max, 16);
      if (block[p] != block[p - d]) continue;
      int length = 1;
      while (length < max && block[p + length] == block[p + length - d]) ++length;
      if (length > best_length) {
        best_length = length;
        best_j = j;
      }
    }
    bool take = false;
    if (best_j >= 0 && (!long_only || best_length >= 17)) {
      if (costs) {
        Token t = MatchToken(best_j, uint32_t(best_length));
        int cost = ((*costs)[t.symbol] ? (*costs)[t.symbol] : 14) + t.extra_bits;
        int literals = 0;
        // The sum stops as soon as the literals cost more than the match, since the comparison is
        // then settled.
        for (int i = 0; i < best_length && literals <= cost; ++i)
          literals += literal_cost(block[p + i]);
        take = cost < literals;
      } else {
        take = best_length >= 3;
      }
    }
    if (take) {
      tokens->push_back(MatchToken(best_j, uint32_t(best_length)));
      p += best_length;
    } else {
      tokens->push_back(LiteralToken(block[p]));
      ++p;
    }
  }
}

// 24 distances: the most frequent gaps between repeated 4-byte groups inside a
// block, with 1 and 16 (runs) always among them.
std::vector<int> ChooseDistances(const std::vector<uint8_t>& data, int block_size) {
  std::vector<int> result;
  const int max_distance = block_size - 1;
  // Blocks of one byte have nothing to refer back to. The zero distances are skipped by
  // ParseBlock, which then emits literals alone.
  if (max_distance <= 0) return std::vector<int>(kDistances, 0);
  std::vector<uint64_t> histogram(size_t(max_distance) + 1, 0);
  std::vector<int64_t> last(1 << 16, -1);
  // Above 64 MiB only every fourth position is sampled. The gaps counted are then multiples of 4.
  const size_t step = data.size() > (size_t(64) << 20) ? 4 : 1;
  for (size_t i = 0; i + 4 <= data.size(); i += step) {
    uint32_t h = (uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
                  uint32_t(data[i + 3]) << 24) *
                     2654435761u >>
                 16;
    int64_t previous = last[h];
    last[h] = int64_t(i);
    if (previous < 0) continue;
    uint64_t d = i - uint64_t(previous);
    // Different groups can share a hash slot, so the bytes are compared before the gap counts.
    // Gaps across a block boundary are dropped because ParseBlock could not use them.
    if (d <= uint64_t(max_distance) && (i / block_size) == (uint64_t(previous) / block_size) &&
        memcmp(&data[i], &data[previous], 4) == 0)
      ++histogram[d];
  }
  result.push_back(1);
  if (max_distance >= 16) result.push_back(16);
  std::vector<int> order;
  for (int d = 1; d <= max_distance; ++d)
    if (histogram[d] && d != 1 && d != 16) order.push_back(d);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return histogram[a] > histogram[b]; });
  for (int d : order) {
    if (int(result.size()) == kDistances) break;
    result.push_back(d);
  }
  // Small blocks have fewer than 24 possible distances. Once d passes max_distance, repeats are
  // accepted, so the list still reaches its full size: blocks of 4 bytes give 1, 2 and 3 and then
  // start over.
  for (int d = 2; int(result.size()) < kDistances; ++d) {
    const int candidate = ((d - 1) % max_distance) + 1;
    if (d > max_distance || std::find(result.begin(), result.end(), candidate) == result.end())
      result.push_back(candidate);
  }
  return result;
}

// Block numbers start at 0 and both ends of a range are included.
bool IsForcedRaw(const Options& options, uint32_t block) {
  for (auto& range : options.raw_blocks)
    if (block >= range.first && block <= range.second) return true;
  return false;
}

}  // namespace

// Bits go out with the highest first and fill each byte from the top, so the value 5 in three bits
// starts a byte as 0xA0. Bits of the value above the width are ignored, a width of 0 writes
// nothing, and the unused end of the last byte stays zero.
void PutBits(BitWriter* writer, uint64_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    if ((writer->bit_count & 7) == 0) writer->bytes.push_back(0);
    if ((value >> i) & 1) writer->bytes.back() |= uint8_t(0x80 >> (writer->bit_count & 7));
    ++writer->bit_count;
  }
}

// Canonical code: shorter codes come first, and equal lengths are numbered in symbol order, so the
// lengths alone are enough to rebuild it. Lengths 2, 1, 2 give the codes 10, 0 and 11. Lengths
// must not exceed 32, the end of the count arrays.
Code MakeCode(const std::vector<uint8_t>& lengths) {
  Code code;
  code.count = int(lengths.size());
  code.lengths = lengths;
  code.codes.assign(lengths.size(), 0);
  int length_count[33] = {};
  for (uint8_t l : lengths)
    if (l) {
      ++length_count[l];
      ++code.used;
    }
  uint32_t next[33] = {};
  uint32_t c = 0;
  for (int l = 1; l <= 32; ++l) {
    c = (c + length_count[l - 1]) << 1;
    next[l] = c;
  }
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) code.codes[s] = next[lengths[s]]++;
  return code;
}

void PutSymbol(BitWriter* writer, const Code& code, int symbol) {
  if (code.used <= 1) return;  // a code of one symbol decodes it without bits
  PutBits(writer, code.codes[symbol], code.lengths[symbol]);
}

std::vector<uint8_t> HuffmanLengths(const std::vector<uint64_t>& frequencies, int limit) {
  const int count = int(frequencies.size());
  std::vector<uint8_t> lengths(count, 0);
  std::vector<uint64_t> weights = frequencies;
  // Each pass builds a whole tree. If its deepest leaf passes the limit, the weights are flattened
  // and the tree is built again. The limit must leave room for a balanced tree over the used
  // symbols, or the loop would not end.
  for (;;) {
    std::vector<int> used;
    for (int s = 0; s < count; ++s)
      if (weights[s]) used.push_back(s);
    if (used.empty()) return lengths;
    // A lone symbol gets length 1 so that it counts as used, though PutSymbol then writes no bits
    // for it.
    if (used.size() == 1) {
      lengths[used[0]] = 1;
      return lengths;
    }
    // Nodes: leaves 0..count-1, inner nodes after; parent links give depths.
    std::vector<int> parent(size_t(count) * 2, -1);
    // The node number breaks ties between equal weights, so the same frequencies give the same
    // lengths on each run.
    typedef std::pair<uint64_t, int> Item;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int s : used) queue.push({weights[s], s});
    int next = count;
    while (queue.size() > 1) {
      Item a = queue.top();
      queue.pop();
      Item b = queue.top();
      queue.pop();
      parent[a.second] = next;
      parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (int s : used) {
      int depth = 0;
      for (int n = s; parent[n] >= 0; n = parent[n]) ++depth;
      // The cap just keeps the value within a byte. The true depth goes into longest, so a tree
      // this deep still fails the limit test.
      lengths[s] = uint8_t(std::min(depth, 255));
      longest = std::max(longest, depth);
    }
    if (longest <= limit) return lengths;
    // Halving rounds up, so a used symbol never falls to weight 0 and loses its code. Repeated
    // passes bring the weights closer together and the tree closer to balanced.
    for (int s : used) weights[s] = (weights[s] + 1) / 2;
  }
}

Token LiteralToken(uint8_t byte) {
  return Token{byte, 0, 0};
}

// Each distance number owns 32 symbols after the 256 literals. Lengths 1 to 15 have one symbol
// each, and longer ones share classes that double in size. Length 20 at distance number 2: 20 - 14
// = 6, so bits = 2, k = 16, extra = 2 and the symbol is 256 + 64 + 16 = 336. The length must be at
// least 1.
Token MatchToken(int j, uint32_t length) {
  int k;
  uint32_t extra = 0;
  int bits = 0;
  if (length <= 15) {
    k = int(length) - 1;
  } else {
    bits = FloorLog2(length - 14);
    k = bits + 14;
    extra = length - 14 - (1u << bits);
  }
  return Token{uint16_t(256 + 32 * j + k), extra, bits};
}

std::vector<uint8_t> EncodeBlock(const Code& code, const std::vector<Token>& tokens) {
  BitWriter writer;
  for (const Token& t : tokens) {
    PutSymbol(&writer, code, t.symbol);
    PutBits(&writer, t.extra, t.extra_bits);
  }
  // A code of one symbol can leave no bits at all. The zero byte keeps the stored size above 0,
  // because AssembleFile's size field reads 0 for a full-size block.
  if (writer.bytes.empty()) writer.bytes.push_back(0);
  return writer.bytes;
}

// Writes a flag bit for "all zero", then one of two forms by count. The long form describes its
// own two codes by calling this function again with their 64 + 64 lengths, which takes the short
// form, so the recursion is one level deep. Lengths must be below 32, as 32 + length has to fit
// the 64 symbols of code A.
void WriteCodeLengths(BitWriter* writer, const std::vector<uint8_t>& lengths, bool run_exponents) {
  const int count = int(lengths.size());
  bool all_zero = true;
  for (uint8_t l : lengths) all_zero &= l == 0;
  PutBits(writer, all_zero ? 1 : 0, 1);
  if (all_zero) return;
  if (count <= 128) {
    int longest = *std::max_element(lengths.begin(), lengths.end());
    int width = std::max(1, FloorLog2(uint64_t(longest)) + 1);
    PutBits(writer, uint64_t(width), 5);
    for (int i = 0; i < count;) {
      if (lengths[i]) {
        PutBits(writer, lengths[i], width);
        ++i;
        continue;
      }
      // A zero is followed by four bits holding the run less one, so up to 16 zeros go together.
      // Lengths 3, 0, 0, 0, 1 are written as width 2, then 11, 00 with 0010, and 01.
      int run = 1;
      while (i + run < count && run < 16 && lengths[i + run] == 0) ++run;
      PutBits(writer, 0, width);
      PutBits(writer, uint64_t(run - 1), 4);
      i += run;
    }
    return;
  }
  // Two-level form: symbols of code A (a length, or a run of one) and code B (run counts).
  struct Step {
    int a, b;  // b < 0: no run count
    uint32_t extra;
    int extra_bits;
  };
  std::vector<Step> steps;
  for (int i = 0; i < count;) {
    int run = 1;
    while (i + run < count && lengths[i + run] == lengths[i]) ++run;
    const int v = lengths[i];
    i += run;
    while (run > 0) {
      if (run == 1) {
        steps.push_back({v, -1, 0, 0});
        run = 0;
      } else if (run >= 34 && run_exponents) {
        // A run of 40 leaves 40 - 33 = 7, so e = 2, run symbol 34 and the extra value 3 in two
        // bits.
        const int e = FloorLog2(uint64_t(run - 33));
        steps.push_back({32 + v, 32 + e, uint32_t(run - 33 - (1 << e)), e});
        run = 0;
      } else {
        // Run symbols 0 to 31 stand for 2 to 33 repeats. A run of 34 is split into 32 and 2, so no
        // single length is left over.
        int take = std::min(run, 33);
        if (run - take == 1) --take;
        steps.push_back({32 + v, take - 2, 0, 0});
        run -= take;
      }
    }
  }
  std::vector<uint64_t> fa(64, 0), fb(64, 0);
  for (const Step& s : steps) {
    ++fa[s.a];
    if (s.b >= 0) ++fb[s.b];
  }
  std::vector<uint8_t> la = HuffmanLengths(fa, 31), lb = HuffmanLengths(fb, 31);
  std::vector<uint8_t> auxiliary(la);
  auxiliary.insert(auxiliary.end(), lb.begin(), lb.end());
  // The lengths of both codes must come before the steps, since the steps cannot be read without
  // them.
  WriteCodeLengths(writer, auxiliary, false);
  Code a = MakeCode(la), b = MakeCode(lb);
  for (const Step& s : steps) {
    PutSymbol(writer, a, s.a);
    if (s.b >= 0) {
      PutSymbol(writer, b, s.b);
      PutBits(writer, s.extra, s.extra_bits);
    }
  }
}

std::vector<uint8_t> AssembleFile(const FileParts& parts) {
  const int c = parts.block_shift;
  const uint32_t n = uint32_t(parts.blocks.size());
  // Sizes are kept modulo the block size. A raw block of full size therefore gets the field 0,
  // which is why Pack keeps a coded block only when it is smaller than its raw bytes.
  const uint32_t mask = (1u << c) - 1;
  BitWriter s1;
  for (const auto& block : parts.blocks) PutBits(&s1, uint32_t(block.size()) & mask, c);
  PutBits(&s1, parts.last_block_size & mask, c);
  for (int d : parts.distances) PutBits(&s1, uint32_t(d) & mask, c);
  s1.bytes.resize((uint64_t(c) * (n + 25) + 7) / 8, 0);
  BitWriter s2;
  WriteCodeLengths(&s2, parts.lengths, parts.run_exponents);
  // The length counts everything before the first block: the 80 fixed bytes, 8 bytes per block,
  // the size and distance fields, the code lengths and the checksum itself.
  const uint64_t header = 80 + 8 * uint64_t(n) + s1.bytes.size() + s2.bytes.size() + 4;
  std::vector<uint8_t> file(kBanner, kBanner + 64);
  PutBigEndian32(&file, uint32_t(header));
  file.push_back(0);
  file.push_back(0);
  file.push_back(uint8_t(c));
  file.push_back(kDistances);
  PutBigEndian32(&file, n);
  PutBigEndian32(&file, 0x004001F5);
  file.resize(file.size() + 8 * size_t(n), 0);
  file.insert(file.end(), s1.bytes.begin(), s1.bytes.end());
  file.insert(file.end(), s2.bytes.begin(), s2.bytes.end());
  // The checksum covers all header bytes written so far, so it has to be added after them and
  // before the blocks, which it does not cover.
  PutBigEndian32(&file, Checksum(file.data(), file.size()));
  for (const auto& block : parts.blocks) file.insert(file.end(), block.begin(), block.end());
  return file;
}

// Cuts the input to the wanted length, splits it into blocks, codes each block or stores it raw,
// and has AssembleFile join the result. On failure it returns false with a message in error, which
// must not be null, and leaves file untouched. stats may be null.
bool Pack(const std::vector<uint8_t>& input, const Options& options, std::vector<uint8_t>* file,
          Stats* stats, std::string* error) {
  Stats local;
  if (!stats) stats = &local;
  *stats = Stats();
  const int c = options.block_shift;
  if (c < 0 || c > 16) {
    *error = "block shift must be 0..16";
    return false;
  }
  std::vector<uint8_t> data(input);
  if (options.length >= 0) {
    if (uint64_t(options.length) > data.size()) {
      *error = "input is shorter than the length asked for";
      return false;
    }
    data.resize(size_t(options.length));
  }
  if (data.empty()) {
    *error = "nothing to pack";
    return false;
  }
  const uint64_t block_size = uint64_t(1) << c;
  const uint64_t blocks = (data.size() + block_size - 1) / block_size;
  if (blocks > UINT32_MAX) {
    *error = "too many blocks";
    return false;
  }
  FileParts parts;
  parts.block_shift = c;
  parts.run_exponents = options.run_exponents;
  // The last block holds 1 to block_size bytes. With a block shift of 13, 81664 bytes make 10
  // blocks, the last of 81664 - 9 * 8192 = 7936 bytes.
  parts.last_block_size = uint32_t(data.size() - (blocks - 1) * block_size);
  parts.distances = ChooseDistances(data, int(block_size));
  auto block_start = [&](uint64_t b) { return data.data() + b * block_size; };
  auto block_length = [&](uint64_t b) {
    return b == blocks - 1 ? parts.last_block_size : uint32_t(block_size);
  };
  std::vector<char> coded(blocks, 0);
  std::vector<std::vector<uint8_t>> stored(blocks);

  if (options.zero_code || options.single_symbol) {
    // One fixed code; blocks it can give are coded in one byte, the others stored.
    int symbol = 0;
    if (options.single_symbol) {
      std::vector<uint64_t> constant(256, 0);
      for (uint64_t b = 0; b < blocks; ++b) {
        const uint8_t* p = block_start(b);
        if (std::all_of(p, p + block_length(b), [&](uint8_t x) { return x == p[0]; }))
          ++constant[p[0]];
      }
      // Picks the byte that fills the most blocks on its own, the lowest one on a tie, and 0 when
      // no block is constant.
      symbol = int(std::max_element(constant.begin(), constant.end()) - constant.begin());
    }
    parts.lengths.assign(kSymbols, 0);
    if (options.single_symbol) parts.lengths[symbol] = 1;
    for (uint64_t b = 0; b < blocks; ++b) {
      const uint8_t* p = block_start(b);
      const uint32_t length = block_length(b);
      // A one-byte block is stored raw, because its coded form would also take one byte and so
      // would not be smaller.
      coded[b] = length > 1 && !IsForcedRaw(options, uint32_t(b)) &&
                 std::all_of(p, p + length, [&](uint8_t x) { return x == symbol; });
      stored[b] = coded[b] ? std::vector<uint8_t>(1, 0) : std::vector<uint8_t>(p, p + length);
    }
    stats->max_code_length = options.single_symbol ? 1 : 0;
  } else {
    std::vector<std::vector<Token>> tokens(blocks);
    for (uint64_t b = 0; b < blocks; ++b) {
      coded[b] = !IsForcedRaw(options, uint32_t(b));
      if (coded[b])
        ParseBlock(block_start(b), int(block_length(b)), parts.distances, nullptr,
                   options.long_matches, &tokens[b]);
    }
    Code code;
    // Round 0 parses again with real costs, round 1 drops further blocks under the new code, and
    // round 2 only builds the final code. That last build must follow the last change of tokens,
    // so that every token left in a coded block has a code.
    for (int round = 0; round < 3; ++round) {
      std::vector<uint64_t> frequencies(kSymbols, 0);
      for (uint64_t b = 0; b < blocks; ++b)
        if (coded[b])
          for (const Token& t : tokens[b]) ++frequencies[t.symbol];
      parts.lengths =
          options.long_codes ? LongCodeLengths(frequencies) : HuffmanLengths(frequencies, 31);
      code = MakeCode(parts.lengths);
      if (round == 2) break;
      // Parse again with the code's costs, and drop the blocks that do not pay.
      for (uint64_t b = 0; b < blocks; ++b) {
        if (!coded[b]) continue;
        if (round == 0)
          ParseBlock(block_start(b), int(block_length(b)), parts.distances, &parts.lengths,
                     options.long_matches, &tokens[b]);
        // The new parse may have picked symbols that the current code lacks. Such a block cannot
        // be measured yet, so it stays coded until the next round gives those symbols a length.
        bool missing = false;
        for (const Token& t : tokens[b]) missing |= parts.lengths[t.symbol] == 0;
        if (!missing && EncodeBlock(code, tokens[b]).size() >= block_length(b)) coded[b] = 0;
      }
    }
    for (uint64_t b = 0; b < blocks; ++b) {
      const uint8_t* p = block_start(b);
      if (coded[b]) {
        stored[b] = EncodeBlock(code, tokens[b]);
        // The last code differs from the one the blocks were measured with, so the size is tested
        // once more. Dropping a block here leaves the code valid, merely with some symbols used
        // less.
        if (stored[b].size() >= block_length(b)) coded[b] = 0;
      }
      if (!coded[b]) {
        stored[b].assign(p, p + block_length(b));
        continue;
      }
      // Classes from 15 on are the ones that carry extra length bits, that is, matches of 16 bytes
      // or more.
      for (const Token& t : tokens[b])
        if (t.symbol >= 256 && ((t.symbol - 256) & 31) >= 15) ++stats->long_class_matches;
    }
    for (uint8_t l : parts.lengths)
      stats->max_code_length = std::max<int>(stats->max_code_length, l);
  }
  for (uint64_t b = 0; b < blocks; ++b) {
    if (!coded[b]) ++stats->raw_blocks;
    stats->max_stored = std::max<uint32_t>(stats->max_stored, uint32_t(stored[b].size()));
  }
  // The blocks are moved out here, so the statistics that read them have to be complete before
  // this line.
  parts.blocks = std::move(stored);
  *file = AssembleFile(parts);
  stats->input_bytes = data.size();
  stats->output_bytes = file->size();
  stats->blocks = uint32_t(blocks);
  return true;
}

// Arguments that do not start with "--" are collected as names in their order. Parsing stops at
// the first error, and what was read up to then remains in options and names.
bool ParseOptions(int argc, char** argv, Options* options, std::vector<std::string>* names,
                  std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The returned pointer lies inside the local string a, so it is valid only while this argument
    // is being handled.
    auto value = [&](const char* prefix) -> const char* {
      size_t n = strlen(prefix);
      return a.compare(0, n, prefix) == 0 ? a.c_str() + n : nullptr;
    };
    if (const char* v = value("--block-shift=")) {
      options->block_shift = atoi(v);
    } else if (a == "--long-codes") {
      options->long_codes = true;
    } else if (a == "--zero-code") {
      options->zero_code = true;
    } else if (a == "--single-symbol") {
      options->single_symbol = true;
    } else if (a == "--long-matches") {
      options->long_matches = true;
    } else if (a == "--run-exponents") {
      options->run_exponents = true;
    } else if (const char* v = value("--length=")) {
      options->length = atoll(v);
    } else if (const char* v = value("--raw=")) {
      // A list of block numbers and ranges: 3,8-15,40
      std::string list = v;
      size_t start = 0;
      // The end position itself is let in, so an empty list or one that ends in a comma yields an
      // empty item and is refused.
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t dash = item.find('-');
        if (item.empty()) {
          *error = "bad --raw list";
          return false;
        }
        // The number conversion stops at the dash, so "8-15" gives 8 here and 15 from the text
        // after the dash.
        uint32_t first = uint32_t(strtoul(item.c_str(), nullptr, 10));
        uint32_t last = dash == std::string::npos
                            ? first
                            : uint32_t(strtoul(item.c_str() + dash + 1, nullptr, 10));
        options->raw_blocks.push_back({first, last});
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
      *error = "unknown switch " + a;
      return false;
    } else {
      names->push_back(a);
    }
  }
  // Pack would let the single symbol win if both were set, so the pair is refused instead of
  // ignoring one switch.
  if (options->zero_code && options->single_symbol) {
    *error = "--zero-code and --single-symbol exclude each other";
    return false;
  }
  return true;
}

}  // namespace tbpack
