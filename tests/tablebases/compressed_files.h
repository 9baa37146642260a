// Helpers of the compressed-file tests: files in memory as streams, and whole
// files expanded block by block.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "tablebases/decode.h"
#include "tools/pack.h"

// A temporary stream holding the bytes (removed when closed).
inline FILE* StreamOf(const std::vector<uint8_t>& bytes) {
  FILE* stream = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), stream);
  rewind(stream);
  return stream;
}

inline int ReadHeaderOf(const std::vector<uint8_t>& file, CompressedFileDecoder** decoder) {
  FILE* stream = StreamOf(file);
  int code = ReadCompressedHeader(decoder, stream);
  fclose(stream);
  return code;
}

// Expands every block of the file; the first nonzero code stops it.
struct Expansion {
  int code = 0;
  std::vector<uint8_t> bytes;
};
inline Expansion ExpandFile(const std::vector<uint8_t>& file) {
  Expansion result;
  FILE* stream = StreamOf(file);
  CompressedFileDecoder* decoder = nullptr;
  result.code = ReadCompressedHeader(&decoder, stream);
  if (result.code == 0) {
    DecodeContext* context = nullptr;
    CreateDecodeContext(&context);
    std::vector<uint8_t> output(size_t(decoder->block_size) + kDecodeOutputSlack);
    InitializeBlockDecoder(context, kDecodeInputSize, output.data());
    for (int32_t i = 0; i < decoder->block_count && result.code == 0; ++i) {
      result.code = LoadCompressedBlock(context, decoder, stream, uint32_t(i));
      if (result.code == 0)
        result.code = DecodeLoadedBlock(context, decoder, context->expected_size);
      if (result.code == 0)
        result.bytes.insert(result.bytes.end(), output.begin(),
                            output.begin() + context->expected_size);
    }
    FreeDecodeContext(context);
    FreeCompressedDecoder(decoder);
  }
  fclose(stream);
  return result;
}

// Test data of the kinds tables hold.
enum DataKind { kRandomBytes, kRuns, kTableLike, kIncompressible };
inline std::vector<uint8_t> MakeData(DataKind kind, size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data(size);
  switch (kind) {
    case kRandomBytes:  // few distinct values, no structure
      for (auto& b : data) b = uint8_t(random() % 12);
      break;
    case kRuns:
      for (size_t i = 0; i < size;) {
        size_t run = 1 + random() % 3000;
        uint8_t v = uint8_t(random() % 4 == 0 ? random() : 0);
        for (size_t k = 0; k < run && i < size; ++k) data[i++] = v;
      }
      break;
    case kTableLike:  // mostly draws and a few distances to mate, with periods of board geometry
      for (size_t i = 0; i < size; ++i) {
        uint32_t r = random();
        if (i >= 64 && r % 4 != 0)
          data[i] = data[i - ((r >> 4) % 2 == 0 ? 64 : 8)];
        else if (r % 7 == 0)
          data[i] = uint8_t(127 - (r >> 8) % 30);
        else
          data[i] = uint8_t((r >> 8) % 3 == 0 ? 0x80 + (r >> 12) % 40 : 0);
      }
      break;
    case kIncompressible:
      for (auto& b : data) b = uint8_t(random());
      break;
  }
  return data;
}

inline std::vector<uint8_t> PackOrDie(const std::vector<uint8_t>& data,
                                      const tbpack::Options& options,
                                      tbpack::Stats* stats = nullptr) {
  std::vector<uint8_t> file;
  std::string error;
  if (!tbpack::Pack(data, options, &file, stats, &error)) {
    fprintf(stderr, "pack failed: %s\n", error.c_str());
    abort();
  }
  return file;
}
