// Compressed table files: header reader, block index and block decoder.
#include "tablebases/decode.h"

#include <sys/types.h>

#include <array>
#include <cstdlib>
#include <cstring>

// Turns the header of a compressed table file into an in-memory decoder, then loads and expands
// single blocks on demand. The header supplies block sizes, match distances and Huffman code
// lengths, from which come a compact offset index and one decode table. A caller reads the header,
// creates a context, gives it an output buffer through InitializeBlockDecoder, loads a block, and
// then decodes it in one or more calls with growing lengths. Loading and decoding only read the
// decoder; progress within a block lives in the context, so a context serves one block at a time.
const uint8_t kSignatureBanner[kSignatureSize] = {
    'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', ' ',  'b',  'y', ' ', 'V', 'O',
    'R', 'N', 'A', 'L', 'E', 'X', ' ', 'v', ' ', '1', '.',  '0',  ' ', '(', 'c', ')',
    ' ', '1', '9', '9', '1', '-', '-', '1', '9', '9', '8',  ' ',  'T', 'e', 'o', 'd',
    'a', 'r', ' ', 'V', 'o', 'm', 'l', 'i', 's', 'k', '\r', '\n', 0,   0,   0,   0};

namespace {

// A decoder gets its word once its header has been read in full, a context gets its own in
// InitializeBlockDecoder. Loading and decoding compare them first and refuse a struct that was not
// set up.
constexpr uint32_t kDecoderCheckWord = 0x5A17C0DE;
constexpr uint32_t kContextCheckWord = 0x0B10C4ED;
constexpr uint32_t kFormatTag = 0x004001F5;
// Tree entries need a marker other than 0, which there is a finished leaf for symbol 0, and other
// than a negative number, which is a link.
constexpr int16_t kUnsetTreeEntry = 0x7FFF;

// Every check has a tag of its own above the kind.
enum ErrorTag : int {
  // Starting at 1 keeps error codes nonzero whatever the kind. A tag inserted in the middle
  // renumbers those after it.
  kTagNullOutput = 1,
  kTagShortHead,
  kTagSignature,
  kTagBlockShift,
  kTagHeaderLength,
  kTagDistanceCount,
  kTagFormatTag,
  kTagHeaderPastFile,
  kTagBlockCount,
  kTagLayout,
  kTagHeaderMemory,
  kTagShortHeader,
  kTagChecksum,
  kTagIndexMemory,
  kTagBitsPastEnd,
  kTagWidth,
  kTagRunPastCount,
  kTagLengthTooLong,
  kTagSingleLength,
  kTagIncompleteCode,
  kTagTreeOverflow,
  kTagAuxiliaryCode,
  kTagMainCode,
  kTagCodeLengths,
  kTagBlocksPastFile,
  kTagOffsetTooLarge,
  kTagDeltaTooLarge,
  kTagNullContext,
  kTagNoBlock,
  kTagBadDecoder,
  kTagNoStream,
  kTagBlockNumber,
  kTagStoredLength,
  kTagSeek,
  kTagShortBlock,
  kTagLength,
  kTagDistance,
  kTagOverlap,
  kTagInputRanOut,
  kTagBlockOverrun,
  kTagCutMatch,
  kTagContextMemory,
  kTagLengthValue,
  kTagOddCodeCount,
  kTagTwoLevelRunPastCount,
  kTagAuxiliaryCodeB,
  kTagLoadContext,
  kTagNoOutput,
  kTagDecodeContext,
  kTagDecodeBadDecoder,
  kTagLoadNoStream,
  kTagBitsPastBlock,
};

// The kind must fit in the low 8 bits. kTagSignature is 3, so its code is 768 plus the kind, and
// code >> 8 gives the tag back.
constexpr int Error(int tag, int kind) {
  return (tag << 8) | kind;
}

constexpr std::array<uint32_t, 256> MakeChecksumTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t a = i;
    // The constant is XORed in when the low bit is clear, the reverse of the usual CRC-32 table,
    // so entry 255 is 0 and entry 0 is not. A stock CRC-32 routine gives other results.
    for (int k = 0; k < 8; ++k) a = (a & 1) ? a >> 1 : (a >> 1) ^ 0xEDB88320u;
    table[i] = a;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kChecksumTable = MakeChecksumTable();

uint32_t BigEndian32(const uint8_t* p) {
  // The casts come before the shifts because a byte promotes to signed int, where a top byte of
  // 128 or more shifted by 24 would not fit.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The next n bits without consuming them; bits past the limit read as 0.
uint32_t PeekHeaderBits(const HeaderBitReader* reader, int n) {
  uint64_t byte = reader->bit_position >> 3;
  uint64_t limit_bytes = reader->bit_limit >> 3;
  uint64_t window = 0;
  // Six bytes hold any field of up to 32 bits at any bit offset: 7 + 32 is 39 of 48 bits. Zero
  // filling lets a short code at the very end be looked up with a full-width peek.
  for (int k = 0; k < 6; ++k) {
    uint64_t index = byte + k;
    window = (window << 8) | (index < limit_bytes ? reader->bytes[index] : 0);
  }
  // At bit position 13 with n = 5 the window starts at byte 1 and the field 5 bits into it, so the
  // shift is 48 - 5 - 5 = 38.
  int shift = 48 - int(reader->bit_position & 7) - n;
  return n == 0 ? 0 : uint32_t((window >> shift) & ((uint64_t(1) << n) - 1));
}

int SkipHeaderBits(HeaderBitReader* reader, int n) {
  if (reader->bit_position + n > reader->bit_limit) return Error(kTagBitsPastEnd, kFileBroken);
  reader->bit_position += n;
  return 0;
}

void FreeDecoderParts(CompressedFileDecoder* decoder) {
  if (decoder == nullptr) return;
  // Also used on a half-built decoder: calloc left its pointers null, and free accepts null.
  free(decoder->block_anchors);
  free(decoder->block_deltas);
  free(decoder);
}

// The size of the stream's file, or UINT64_MAX when it cannot be measured; the
// stream is left at `position`.
uint64_t MeasureStream(FILE* stream, off_t position) {
  // A result of UINT64_MAX lets the caller's size comparisons pass, so on a stream that cannot be
  // measured a short file shows up as a short read instead.
  if (fseeko(stream, 0, SEEK_END) != 0) return UINT64_MAX;
  off_t size = ftello(stream);
  if (fseeko(stream, position, SEEK_SET) != 0 || size < 0) return UINT64_MAX;
  return uint64_t(size);
}

// Copies a match of more than 16 bytes, at a distance of 16 or more, up to end;
// what passes end is left pending in the context. Returns the new output position.
uint8_t* CopyLongMatch(DecodeContext* context, uint8_t* out, const uint8_t* source, uint32_t length,
                       const uint8_t* end) {
  // With 25 bytes of room and a length of 40, 15 bytes are left pending and 25 are copied, as one
  // group of 16 and a tail of 9. A resumed match may arrive here with 16 bytes or fewer and goes
  // straight to the tail.
  if (length > uint32_t(end - out)) {
    context->match_pending = int32_t(length - uint32_t(end - out));
    length = uint32_t(end - out);
  }
  // Each group of 16 is read before it is written; with a distance of 16 or
  // more that equals a copy byte by byte.
  while (length > 16) {
    memcpy(out, source, 16);
    out += 16;
    source += 16;
    length -= 16;
  }
  for (uint32_t i = 0; i < length; ++i) out[i] = source[i];
  return out + length;
}

}  // namespace

uint32_t CalculateChecksum(const uint8_t* bytes, size_t length) {
  uint32_t h = 0;
  // Although h starts at 0, leading zero bytes still change the result, because table entry 0 is
  // nonzero.
  for (size_t i = 0; i < length; ++i) h = (h >> 8) ^ kChecksumTable[(h ^ bytes[i]) & 0xFF];
  return h;
}

int ReadHeaderBits(HeaderBitReader* reader, int n, uint32_t* value) {
  // On failure neither the position nor *value changes. A width of 0 is allowed and yields 0,
  // which happens when the block shift is 0.
  if (reader->bit_position + n > reader->bit_limit) return Error(kTagBitsPastEnd, kFileBroken);
  *value = PeekHeaderBits(reader, n);
  reader->bit_position += n;
  return 0;
}

int DecodeHeaderSymbol(HeaderBitReader* reader, const int16_t* table, int direct_bits,
                       int* symbol) {
  // A direct entry holds symbol * 32 + length: 163 is symbol 5 with a 3-bit code. A negative entry
  // is the negated index of a pair, picked from by the next bit.
  int e = table[PeekHeaderBits(reader, direct_bits)];
  if (e >= 0) {
    *symbol = e >> 5;
    return SkipHeaderBits(reader, e & 31);
  }
  if (int error = SkipHeaderBits(reader, direct_bits)) return error;
  while (e < 0) {
    // Entries inside the tree are bare symbols without a length, since their bits are consumed one
    // by one on the way down.
    e = table[-e + int(PeekHeaderBits(reader, 1))];
    if (int error = SkipHeaderBits(reader, 1)) return error;
  }
  *symbol = e;
  return 0;
}

int BuildHuffmanDecoder(int16_t* table, const uint8_t* lengths, int count, int direct_bits) {
  const int direct = 1 << direct_bits;
  // A complete code over count symbols has fewer than count inner nodes, and each node takes a
  // pair of entries, so 2 * count is room enough behind the direct part. Callers must size the
  // table accordingly.
  const int size = direct + 2 * count;
  int used = 0, single = 0;
  int length_count[32] = {};
  for (int s = 0; s < count; ++s) {
    if (lengths[s] > kMaxCodeLength) return Error(kTagLengthTooLong, kFileBroken);
    if (lengths[s] != 0) {
      ++used;
      single = s;
      ++length_count[lengths[s]];
    }
  }
  if (used == 0) {
    // No symbol in use: every decode gives symbol 0 and consumes nothing.
    for (int i = 0; i < size; ++i) table[i] = 0;
    return 0;
  }
  if (used == 1) {
    if (lengths[single] != 1) return Error(kTagSingleLength, kFileBroken);
    // The stored length is 0, so a lone symbol is decoded without consuming a bit.
    for (int i = 0; i < direct; ++i) table[i] = int16_t(single << 5);
    for (int i = direct; i < size; ++i) table[i] = 0;
    return 0;
  }
  uint64_t s = 0;
  // Works up from the longest codes, merging pairs into their parents. Lengths 1, 2, 2 give 2 / 2
  // = 1, then (1 + 1) / 2 = 1, which is complete. Lengths 1, 2 fail as odd at length 2, and four
  // codes of length 1 end at 2, too many for one bit.
  for (int length = kMaxCodeLength; length >= 1; --length) {
    s += length_count[length];
    if (s & 1) return Error(kTagOddCodeCount, kFileBroken);
    s >>= 1;
  }
  if (s != 1) return Error(kTagIncompleteCode, kFileBroken);

  uint32_t next_code[32] = {};
  uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    // Codes are canonical, ordered by length and then by symbol: lengths 1, 2, 2 give 0, 10 and
    // 11. Unused symbols were not counted, so length_count[0] is 0 here.
    code = (code + length_count[length - 1]) << 1;
    next_code[length] = code;
  }
  // In the direct part 0 can mean unset, because a real entry there includes a length of at least
  // 1.
  for (int i = 0; i < direct; ++i) table[i] = 0;
  for (int i = direct; i < size; ++i) table[i] = kUnsetTreeEntry;
  int next_free = direct;
  for (int symbol = 0; symbol < count; ++symbol) {
    const int length = lengths[symbol];
    if (length == 0) continue;
    const uint32_t c = next_code[length]++;
    if (length <= direct_bits) {
      // A short code owns all slots that begin with it: 3 bits in an 8-bit table fill 32 entries,
      // whatever the following 5 bits are.
      const uint32_t first = c << (direct_bits - length);
      for (uint32_t i = 0; i < (1u << (direct_bits - length)); ++i)
        table[first + i] = int16_t(symbol * 32 + length);
      continue;
    }
    int16_t* entry = &table[c >> (length - direct_bits)];
    // With 8 direct bits, a first long code 1111111100 sets table[255] to -256 and table[256] to
    // -258, and its symbol lands in table[258].
    for (int bit = length - direct_bits - 1;; --bit) {
      if (*entry == 0 || *entry == kUnsetTreeEntry) {
        if (next_free + 2 > size) return Error(kTagTreeOverflow, kFileBroken);
        *entry = int16_t(-next_free);
        next_free += 2;
      }
      entry = &table[-*entry + int((c >> bit) & 1)];
      if (bit == 0) break;
    }
    *entry = int16_t(symbol);
  }
  return 0;
}

int ReadCodeLengths(HeaderBitReader* reader, uint8_t* lengths, int count) {
  uint32_t all_zero;
  if (int error = ReadHeaderBits(reader, 1, &all_zero)) return error;
  if (all_zero) {
    memset(lengths, 0, size_t(count));
    return 0;
  }
  // In the short form a zero is followed by 4 bits r and stands for r + 1 zeros, so a run covers 1
  // to 16 symbols.
  if (count <= 128) {
    uint32_t width;
    if (int error = ReadHeaderBits(reader, 5, &width)) return error;
    if (width == 0) return Error(kTagWidth, kFileBroken);
    for (int i = 0; i < count;) {
      uint32_t value;
      if (int error = ReadHeaderBits(reader, int(width), &value)) return error;
      if (value != 0) {
        if (value > kMaxCodeLength) return Error(kTagLengthValue, kFileBroken);
        lengths[i++] = uint8_t(value);
        continue;
      }
      uint32_t r;
      if (int error = ReadHeaderBits(reader, 4, &r)) return error;
      // Checked before the memset, as the run length comes from the file and could pass the end of
      // lengths.
      if (uint64_t(i) + r + 1 > uint64_t(count)) return Error(kTagRunPastCount, kFileBroken);
      memset(lengths + i, 0, r + 1);
      i += int(r + 1);
    }
    return 0;
  }
  // The two-level form: codes A (lengths and runs) and B (run counts) first.
  uint8_t auxiliary[128];
  // With a count of 128 the nested call takes the short form, so the recursion goes one level
  // deep.
  if (int error = ReadCodeLengths(reader, auxiliary, 128)) return error;
  int16_t code_a[256 + 128], code_b[256 + 128];
  if (BuildHuffmanDecoder(code_a, auxiliary, 64, 8) != 0)
    return Error(kTagAuxiliaryCode, kFileBroken);
  if (BuildHuffmanDecoder(code_b, auxiliary + 64, 64, 8) != 0)
    return Error(kTagAuxiliaryCodeB, kFileBroken);
  for (int i = 0; i < count;) {
    int a;
    if (int error = DecodeHeaderSymbol(reader, code_a, 8, &a)) return error;
    if (a < 32) {
      lengths[i++] = uint8_t(a);
      continue;
    }
    // From 32 up, a means the length a - 32 repeated n times, with n coming from the second code.
    int b;
    if (int error = DecodeHeaderSymbol(reader, code_b, 8, &b)) return error;
    uint64_t n;
    if (b < 32) {
      n = uint64_t(b) + 2;
    } else {
      const int e = b - 32;
      uint32_t x;
      if (int error = ReadHeaderBits(reader, e, &x)) return error;
      // These runs continue where b + 2 ends at 33: b = 32 gives 34, b = 33 gives 35 or 36, and b
      // = 34 with x = 3 gives 4 + 3 + 33 = 40.
      n = (uint64_t(1) << e) + x + 33;
    }
    if (uint64_t(i) + n > uint64_t(count)) return Error(kTagTwoLevelRunPastCount, kFileBroken);
    memset(lengths + i, a - 32, size_t(n));
    i += int(n);
  }
  return 0;
}

int ReadCompressedHeader(CompressedFileDecoder** decoder_out, FILE* stream) {
  if (decoder_out == nullptr) return Error(kTagNullOutput, kBadArgument);
  *decoder_out = nullptr;
  if (stream == nullptr) return Error(kTagNoStream, kBadArgument);
  uint8_t head[80];
  if (fread(head, 1, sizeof head, stream) != sizeof head) return Error(kTagShortHead, kReadError);
  if (memcmp(head, kSignatureBanner, kSignatureSize) != 0) return Error(kTagSignature, kReadError);
  const uint64_t header_size = BigEndian32(head + 64);
  const int shift = head[70];
  const uint64_t blocks = BigEndian32(head + 72);
  if (shift > kMaxBlockShift) return Error(kTagBlockShift, kFileBroken);
  if (header_size < kMinHeaderSize) return Error(kTagHeaderLength, kFileBroken);
  if (head[71] != kDistanceCount) return Error(kTagDistanceCount, kFileBroken);
  if (BigEndian32(head + 76) != kFormatTag) return Error(kTagFormatTag, kFileBroken);

  // Every field is checked against the file before it is used; a header longer
  // than the file is the short read it would give.
  const uint64_t file_size = MeasureStream(stream, sizeof head);
  if (header_size > file_size) return Error(kTagHeaderPastFile, kReadError);
  if (blocks == 0 || blocks > uint64_t(INT32_MAX)) return Error(kTagBlockCount, kFileBroken);
  // Two sections follow the 80 fixed bytes and 8 bytes per block: packed fields of shift bits,
  // then the code lengths. For 100 blocks and shift 12, the first starts at 880 and takes 1500
  // bits, rounded up to 188 bytes, so the second starts at 1068.
  const uint64_t s1_offset = 80 + 8 * blocks;
  const uint64_t s1_bytes = (uint64_t(shift) * (blocks + 25) + 7) / 8;
  const uint64_t s2_offset = s1_offset + s1_bytes;
  if (s2_offset > header_size - 4) return Error(kTagLayout, kFileBroken);

  uint8_t* header = static_cast<uint8_t*>(malloc(size_t(header_size)));
  if (header == nullptr) return Error(kTagHeaderMemory, kOutOfMemory);
  memcpy(header, head, sizeof head);
  if (fread(header + 80, 1, size_t(header_size - 80), stream) != header_size - 80) {
    free(header);
    return Error(kTagShortHeader, kReadError);
  }
  // The last four bytes hold the checksum of everything before them, including the fixed part
  // copied in from head.
  if (CalculateChecksum(header, size_t(header_size - 4)) != BigEndian32(header + header_size - 4)) {
    free(header);
    return Error(kTagChecksum, kFileBroken);
  }
  uint32_t* sizes = static_cast<uint32_t*>(malloc(size_t(blocks + 1) * sizeof(uint32_t)));
  CompressedFileDecoder* decoder =
      static_cast<CompressedFileDecoder*>(calloc(1, sizeof(CompressedFileDecoder)));
  // One anchor for every 16th index up to blocks, plus one for the end of the data: 20 blocks need
  // anchors for 0, 16 and the end.
  const uint64_t groups = blocks / 16 + 2;
  if (decoder != nullptr) {
    decoder->block_anchors = static_cast<uint32_t*>(malloc(size_t(groups) * sizeof(uint32_t)));
    decoder->block_deltas = static_cast<uint16_t*>(malloc(size_t(blocks + 1) * sizeof(uint16_t)));
  }
  int result = 0;
  if (sizes == nullptr || decoder == nullptr || decoder->block_anchors == nullptr ||
      decoder->block_deltas == nullptr)
    result = Error(kTagIndexMemory, kOutOfMemory);

  const uint32_t block_size = 1u << shift;
  if (result == 0) {
    decoder->block_shift = shift;
    decoder->block_size = int32_t(block_size);
    decoder->block_count = int32_t(blocks);
    HeaderBitReader s1{header + s1_offset, 0, s1_bytes * 8};
    for (uint64_t i = 0; i <= blocks && result == 0; ++i) {
      uint32_t value = 0;
      result = ReadHeaderBits(&s1, shift, &value);
      // A field of shift bits cannot hold the full block size, so 0 stands for it: with shift 12
      // the largest value is 4095 and 4096 is written as 0. The extra field at index blocks is the
      // expanded size of the last block.
      sizes[i] = value == 0 ? block_size : value;
    }
    for (int j = 0; j < kDistanceCount && result == 0; ++j) {
      uint32_t value = 0;
      result = ReadHeaderBits(&s1, shift, &value);
      decoder->distances[j] = int32_t(value);
    }
  }
  if (result == 0) {
    HeaderBitReader s2{header + s2_offset, 0, (header_size - 4 - s2_offset) * 8};
    uint8_t lengths[kMainSymbolCount];
    if (ReadCodeLengths(&s2, lengths, kMainSymbolCount) != 0)
      result = Error(kTagCodeLengths, kFileBroken);
    else if (BuildHuffmanDecoder(decoder->decode_table, lengths, kMainSymbolCount,
                                 kMainDirectBits) != 0)
      result = Error(kTagMainCode, kFileBroken);
  }
  if (result == 0) {
    // Start offsets into anchors every 16 blocks and 16-bit deltas; a file whose
    // offsets or deltas these cannot hold is refused rather than misread.
    decoder->last_block_size = int32_t(sizes[blocks]);
    uint64_t end = header_size;
    // Summed in 64 bits so that the limits are tested before offsets are narrowed to 32 bits.
    for (uint64_t i = 0; i < blocks; ++i) end += sizes[i];
    if (end > file_size)
      result = Error(kTagBlocksPastFile, kFileBroken);
    else if (end > UINT32_MAX)
      result = Error(kTagOffsetTooLarge, kFileBroken);
  }
  if (result == 0) {
    uint64_t start = header_size;
    for (uint64_t i = 0; i <= blocks; ++i) {
      if ((i & 15) == 0) decoder->block_anchors[i >> 4] = uint32_t(start);
      if (i < blocks) start += sizes[i];
    }
    // start is now the end of the last block.
    decoder->block_anchors[groups - 1] = uint32_t(start);
    uint64_t position = header_size;
    for (uint64_t i = 0; i <= blocks && result == 0; ++i) {
      // The upper half of a group counts back from the next anchor, so a delta spans at most 8
      // blocks instead of 15. Index 5 is 5 blocks after its anchor, index 13 is 3 blocks before
      // the next.
      const uint64_t delta = (i & 8) ? decoder->block_anchors[(i >> 4) + 1] - position
                                     : position - decoder->block_anchors[i >> 4];
      if (delta > UINT16_MAX) result = Error(kTagDeltaTooLarge, kFileBroken);
      decoder->block_deltas[i] = uint16_t(delta);
      if (i < blocks) position += sizes[i];
    }
  }
  free(header);
  free(sizes);
  if (result != 0) {
    FreeDecoderParts(decoder);
    return result;
  }
  // Set last, so that only a decoder whose index and table are complete passes the later checks.
  decoder->check_word = kDecoderCheckWord;
  *decoder_out = decoder;
  return 0;
}

void FreeCompressedDecoder(CompressedFileDecoder* decoder) {
  FreeDecoderParts(decoder);
}

uint64_t CompressedDecoderMemory(const CompressedFileDecoder* decoder) {
  const uint64_t n = uint64_t(decoder->block_count);
  return 20632 + 4 * (n / 16) + 2 * (n + 1);
}

uint64_t CompressedFileExpandedSize(const CompressedFileDecoder* decoder) {
  // Only the last block may be shorter: 3 blocks of 4096 with a last size of 100 give 8292. The
  // header reader refuses a count of 0, so the subtraction cannot wrap.
  return (uint64_t(decoder->block_count) - 1) * uint64_t(decoder->block_size) +
         uint64_t(decoder->last_block_size);
}

int CreateDecodeContext(DecodeContext** context_out) {
  *context_out = nullptr;
  DecodeContext* context = static_cast<DecodeContext*>(calloc(1, sizeof(DecodeContext)));
  if (context == nullptr) return Error(kTagContextMemory, kOutOfMemory);
  // The output is still null, and loading refuses the context until InitializeBlockDecoder has
  // been called with a buffer.
  InitializeBlockDecoder(context, kDecodeInputSize, nullptr);
  *context_out = context;
  return 0;
}

void FreeDecodeContext(DecodeContext* context) {
  free(context);
}

int InitializeBlockDecoder(DecodeContext* context, int size, uint8_t* output) {
  if (context == nullptr) return Error(kTagNullContext, kBadArgument);
  context->output = output;
  context->out_pos = output;
  // Points into the context itself, so a bytewise copy of a context would still read from the
  // original's buffer. The output buffer stays the caller's.
  context->input = context->input_buffer;
  context->expected_size = 0;
  context->stored_size = 0;
  context->match_pending = 0;
  context->check_word = kContextCheckWord;
  return 0;
}

uint32_t LocateCompressedBlock(const CompressedFileDecoder* decoder, uint32_t i) {
  // Undoes the split made when the index was built. An index equal to the block count is valid and
  // gives the end of the last block.
  if (i & 8) return decoder->block_anchors[(i >> 4) + 1] - decoder->block_deltas[i];
  return decoder->block_anchors[i >> 4] + decoder->block_deltas[i];
}

int LoadCompressedBlock(DecodeContext* context, const CompressedFileDecoder* decoder, FILE* stream,
                        uint32_t i) {
  if (context == nullptr || context->check_word != kContextCheckWord)
    return Error(kTagLoadContext, kBadArgument);
  if (context->output == nullptr) return Error(kTagNoOutput, kBadArgument);
  if (decoder == nullptr || decoder->check_word != kDecoderCheckWord)
    return Error(kTagBadDecoder, kBadArgument);
  if (stream == nullptr) return Error(kTagLoadNoStream, kBadArgument);
  if (i >= uint32_t(decoder->block_count)) return Error(kTagBlockNumber, kBadArgument);
  // If a later step fails, the size stays 0 and DecodeLoadedBlock refuses every length.
  context->expected_size = 0;  // no block until this one is read
  const int32_t expected =
      i == uint32_t(decoder->block_count) - 1 ? decoder->last_block_size : decoder->block_size;
  const uint32_t start = LocateCompressedBlock(decoder, i);
  const uint32_t stored = LocateCompressedBlock(decoder, i + 1) - start;
  if (stored > uint32_t(kDecodeInputSize)) return Error(kTagStoredLength, kFileBroken);
  if (fseeko(stream, off_t(start), SEEK_SET) != 0) return Error(kTagSeek, kReadError);
  if (fread(context->input, 1, stored, stream) != stored) return Error(kTagShortBlock, kReadError);
  // The bit window reads up to four bytes past the block: keep them defined.
  memset(context->input + stored, 0, 8);
  context->stored_size = int32_t(stored);
  context->expected_size = expected;
  context->match_pending = 0;
  // Equal sizes mark a block stored uncompressed. Placing out_pos at its end makes ExpandBlock
  // return at once, without a look at the bits.
  if (stored == uint32_t(expected)) {
    memcpy(context->output, context->input, stored);
    context->out_pos = context->output + stored;
  } else {
    context->out_pos = context->output;
  }
  return 0;
}

int ExpandBlock(const CompressedFileDecoder* decoder, DecodeContext* context, const uint8_t* end) {
  uint8_t* out = context->out_pos;
  // An earlier call may have run past its own end, so a slightly larger request can already be
  // met.
  if (out >= end) return 0;
  uint8_t* const start = context->output;
  const uint8_t* const input = context->input;
  const uint8_t* const input_limit = input + context->stored_size + 4;
  const int16_t* const table = decoder->decode_table;
  uint32_t window;
  int count;
  const uint8_t* in;
  const uint8_t* source = nullptr;
  uint32_t length = 0;
  if (out == start) {
    window = BigEndian32(input);
    in = input + 4;
    // The window holds count + 16 unread bits from the top down, with count between 1 and 16, so
    // at least 17 bits are ready for the next lookup.
    count = 16;
    context->match_pending = 0;
  } else {
    window = context->bit_window;
    count = context->bit_count;
    in = context->in_pos;
    if (context->match_pending != 0) {
      // Go on with the match that the last call cut at its end.
      source = context->match_source;
      length = uint32_t(context->match_pending);
      context->match_pending = 0;
      out = CopyLongMatch(context, out, source, length, end);
      // The saved out_pos is still the one from before the copy, so the difference is the number
      // of bytes copied.
      source += out - context->out_pos;
      if (out >= end) goto save;
    }
  }

// Takes n up to 16. With count = 3 and n = 13, six bits remain and count is -10; the next two
// bytes go in shifted by 10, right below those six, and count becomes 6.
#define CONSUME(n)                                                          \
  do {                                                                      \
    window <<= (n);                                                         \
    count -= (n);                                                           \
    if (count <= 0) {                                                       \
      if (in + 2 > input_limit) return Error(kTagInputRanOut, kFileBroken); \
      window |= ((uint32_t(in[0]) << 8) | uint32_t(in[1])) << -count;       \
      count += 16;                                                          \
      in += 2;                                                              \
    }                                                                       \
  } while (0)

  for (;;) {
    int symbol;
    {
      // The top 13 bits index the direct part, so the table must have been built with 13 direct
      // bits.
      int e = table[window >> 19];
      if (e >= 0) {
        CONSUME(e & 31);
        symbol = e >> 5;
      } else {
        CONSUME(13);
        do {
          e = table[-e + int(window >> 31)];
          CONSUME(1);
        } while (e < 0);
        symbol = e;
      }
    }
    if (symbol < 256) {
      *out++ = uint8_t(symbol);
      if (out >= end) break;
      continue;
    }
    // Symbols from 256 up combine a distance index and a length code: 300 is 44 above, giving j =
    // 1 and k = 12, a match of 13 bytes.
    const int j = (symbol - 256) >> 5, k = (symbol - 256) & 31;
    const uint32_t distance = uint32_t(decoder->distances[j]);
    // A match may only reach back into what this block has produced.
    if (distance == 0 || distance > uint32_t(out - start)) return Error(kTagDistance, kFileBroken);
    source = out - distance;
    if (k <= 3) {
      // Four bytes are written whatever the length, and in this order, so that a distance of 1
      // repeats the byte just written. Matches up to 16 bytes are not cut at end, so the output
      // needs up to 15 spare bytes behind it.
      out[0] = source[0];
      out[1] = source[1];
      out[2] = source[2];
      out[3] = source[3];
      out += k + 1;
      if (out >= end) break;
      continue;
    }
    if (k <= 14) {
      length = uint32_t(k) + 1;
    } else if (k <= 30) {
      // k = 15 reads 1 bit for lengths 16 and 17, k = 16 reads 2 bits for 18 to 21, and so on up
      // to 16 bits at k = 30.
      const int bits = k - 14;
      const uint32_t x = window >> (32 - bits);
      CONSUME(bits);
      length = (1u << bits) + x + 14;
    } else {
      // Seventeen bits are taken as 16 and 1, because one refill supplies just 16.
      uint32_t x = window >> 16;
      CONSUME(16);
      x = (x << 1) | (window >> 31);
      CONSUME(1);
      length = (1u << 17) + x + 14;
    }
    if (length <= 16) {
      for (uint32_t i = 0; i < length; ++i) out[i] = source[i];
      out += length;
      if (out >= end) break;
      continue;
    }
    // Long matches are copied in groups of 16, so their distance must be at least 16.
    if (distance < 16) return Error(kTagOverlap, kFileBroken);
    {
      uint8_t* before = out;
      out = CopyLongMatch(context, out, source, length, end);
      source += out - before;
    }
    if (out >= end) break;
  }
#undef CONSUME

save:

  // The bits used must lie within the stored bytes.
  if (uint64_t(in - input) * 8 - uint64_t(count + 16) > uint64_t(context->stored_size) * 8)
    return Error(kTagBitsPastBlock, kFileBroken);
  context->out_pos = out;
  context->match_source = source;
  context->bit_window = window;
  context->bit_count = count;
  context->in_pos = in;
  return 0;
}

int DecodeLoadedBlock(DecodeContext* context, const CompressedFileDecoder* decoder, int length) {
  if (context == nullptr || context->check_word != kContextCheckWord)
    return Error(kTagDecodeContext, kBadArgument);
  if (decoder == nullptr || decoder->check_word != kDecoderCheckWord)
    return Error(kTagDecodeBadDecoder, kBadArgument);
  // The length counts from the start of the block, not from the last call: 100 and then 200
  // continue the same block.
  if (length <= 0 || length > context->expected_size) return Error(kTagLength, kBadArgument);
  if (int error = ExpandBlock(decoder, context, context->output + length)) {
    // ExpandBlock returns errors without saving its position, so the block is dropped and has to
    // be loaded again.
    context->expected_size = 0;
    return error;
  }
  const int64_t produced = context->out_pos - context->output;
  // Passing the requested length is normal inside a block, as a short match is finished whole.
  // Once the block's full size is reached, output must end exactly there with no match left over.
  if (produced < context->expected_size) return 0;
  if (produced > context->expected_size) return Error(kTagBlockOverrun, kFileBroken);
  if (context->match_pending != 0) return Error(kTagCutMatch, kFileBroken);
  return 0;
}
