// The reader of compressed table files: the header with its checksum, block
// index, match distances and Huffman code, and the block decoder that expands
// one stored block (Huffman-coded literals and matches over the file's 24
// distances, or a block stored as is).
//
// Every function that can fail returns 0 or an error code (tag << 8) | kind;
// callers look only at the kind (ErrorKind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The kinds of failure in the low 8 bits of an error code.
enum DecodeErrorKind : int {
  kReadError = 2,
  kOutOfMemory = 5,
  kFileBroken = 6,
  kBadArgument = 7,
};
inline int ErrorKind(int code) {
  return code & 0xFF;
}

constexpr int kDistanceCount = 24;
constexpr int kMainSymbolCount = 1024;  // 256 literals, then 24 distances x 32 length classes
constexpr int kMainDirectBits = 13;     // codes of up to 13 bits decode with one look-up
constexpr int kMainTableSize = (1 << kMainDirectBits) + 2 * kMainSymbolCount;
constexpr int kMaxCodeLength = 31;
constexpr int kSignatureSize = 64;
constexpr int kMinHeaderSize = 84;
constexpr int kMaxBlockShift = 16;
// The largest stored block the decoder reads: its input buffer.
constexpr int kDecodeInputSize = 8192;
// Bytes an output buffer needs past the expanded block: a damaged block may
// write up to 15 bytes beyond its end before the length check rejects it.
constexpr int kDecodeOutputSlack = 16;
// Memory counted for one decode context (its real allocation is sizeof(DecodeContext)).
constexpr int kDecodeContextCountedBytes = 8256;

// The 64 bytes every compressed file begins with.
extern const uint8_t kSignatureBanner[kSignatureSize];

// One compressed file (or part), built by ReadCompressedHeader and only read afterwards,
// so any number of threads may decode its blocks at once.
struct CompressedFileDecoder {
  int16_t decode_table[kMainTableSize];
  int32_t distances[kDistanceCount];
  int32_t block_shift;      // c: blocks of 2^c bytes
  int32_t block_size;       // 2^c
  int32_t last_block_size;  // expanded length of the last block (1..2^c)
  int32_t block_count;      // N
  // Start offset of block 16 g, and the end of the last block as the last entry.
  uint32_t* block_anchors;  // floor(N / 16) + 2 entries
  // Per block: its start less the anchor before it (bit 3 of the block number
  // clear), or the anchor after it less its start (bit 3 set); entry N as well.
  uint16_t* block_deltas;  // N + 1 entries
  uint32_t check_word;
};

// Reads the header of a compressed file opened for binary reading and positioned at its
// start; on success *decoder_out holds the new decoder (free it with FreeCompressedDecoder),
// on failure it stays null. Reads the H header bytes and nothing of the blocks.
int ReadCompressedHeader(CompressedFileDecoder** decoder_out, FILE* stream);
void FreeCompressedDecoder(CompressedFileDecoder* decoder);
// The memory a decoder counts towards the tablebase memory figure:
// 20632 + 4 floor(N / 16) + 2 (N + 1) bytes.
uint64_t CompressedDecoderMemory(const CompressedFileDecoder* decoder);
// The number of bytes the file's blocks expand to: (N - 1) 2^c + the last block's size.
uint64_t CompressedFileExpandedSize(const CompressedFileDecoder* decoder);

// One thread's work area for expanding blocks.
struct DecodeContext {
  uint8_t* output;              // the block's output buffer (expanded length + kDecodeOutputSlack)
  int32_t expected_size;        // expanded length of the loaded block
  int32_t stored_size;          // stored length of the loaded block
  uint8_t* input;               // this area's own input buffer
  uint8_t* out_pos;             // next output byte
  const uint8_t* match_source;  // next source byte of a match cut at the output's end
  int32_t match_pending;        // bytes of that match still to copy
  uint32_t bit_window;          // the next input bits, first bit highest
  int32_t bit_count;            // valid bits in bit_window minus 16
  const uint8_t* in_pos;        // next input byte not yet in the window
  uint32_t check_word;
  // The stored block, and room for the four bytes the bit window reads past its end.
  uint8_t input_buffer[kDecodeInputSize + 8];
};

// A new zeroed work area, initialised with no output buffer; 0 or an out-of-memory code.
int CreateDecodeContext(DecodeContext** context_out);
void FreeDecodeContext(DecodeContext* context);

// Makes the context ready for blocks written to output (size is not used: the input
// buffer holds kDecodeInputSize bytes). Bad argument for a null context.
int InitializeBlockDecoder(DecodeContext* context, int size, uint8_t* output);
// Start offset of block i (0..N) in the file; block N gives the end of the last block.
uint32_t LocateCompressedBlock(const CompressedFileDecoder* decoder, uint32_t i);
// Reads block i (numbered within its file) into the context. The stream is shared by the
// threads that read the file: the caller holds the file's lock around this call.
int LoadCompressedBlock(DecodeContext* context, const CompressedFileDecoder* decoder, FILE* stream,
                        uint32_t i);
// Expands the loaded block until `length` bytes are in the output (1..expected size) and
// checks the block once it is complete. Needs no lock.
int DecodeLoadedBlock(DecodeContext* context, const CompressedFileDecoder* decoder, int length);
// Expands until out_pos reaches end, saving its state so that a later call resumes;
// 0, or a broken-file code for a block that cannot be valid.
int ExpandBlock(const CompressedFileDecoder* decoder, DecodeContext* context, const uint8_t* end);

// Building blocks of the header, open to the packer's tests.

// The checksum of the header bytes: the reflected CRC-32 register update with the
// polynomial 0xEDB88320, start value 0 and no final inversion, over each byte's
// complement.
uint32_t CalculateChecksum(const uint8_t* bytes, size_t length);

// Reads a bit stream most significant bit first, from bytes[0 .. limit) only.
struct HeaderBitReader {
  const uint8_t* bytes;
  uint64_t bit_position;
  uint64_t bit_limit;  // 8 x the bytes that may be read
};
// The next n bits (n <= 32) into *value; a broken-file code when they pass the limit.
int ReadHeaderBits(HeaderBitReader* reader, int n, uint32_t* value);
// Reads `count` code lengths: the direct form for up to 128, the two-level form beyond.
int ReadCodeLengths(HeaderBitReader* reader, uint8_t* lengths, int count);
// Builds a canonical code's decoding table of 2^direct_bits + 2 count entries.
int BuildHuffmanDecoder(int16_t* table, const uint8_t* lengths, int count, int direct_bits);
// Decodes one symbol with a table built by BuildHuffmanDecoder.
int DecodeHeaderSymbol(HeaderBitReader* reader, const int16_t* table, int direct_bits, int* symbol);
