// tbpack: writes a plain table file as a compressed table file.
//   tbpack [switches] IN OUT
// Switches force what real files rarely hold:
//   --block-shift=C     blocks of 2^C bytes (0..16, default 13)
//   --long-codes        a code with lengths over 13 bits
//   --zero-code         no symbol in use: only all-zero blocks are coded
//   --single-symbol     one literal of length 1: only blocks of that byte are coded
//   --raw=LIST          blocks stored as is, e.g. --raw=8-15,40
//   --long-matches      matches only of 17 bytes or more
//   --run-exponents     long runs of code lengths written with an exponent
//   --length=BYTES      pack only the first BYTES of IN (a short last block)
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pack.h"

int main(int argc, char** argv) {
  tbpack::Options options;
  std::vector<std::string> names;
  std::string error;
  if (!tbpack::ParseOptions(argc, argv, &options, &names, &error) || names.size() != 2) {
    fprintf(stderr, "tbpack: %s\nusage: tbpack [switches] IN OUT\n",
            error.empty() ? "two file names needed" : error.c_str());
    return 2;
  }
  FILE* in = fopen(names[0].c_str(), "rb");
  if (!in) {
    fprintf(stderr, "tbpack: cannot open %s\n", names[0].c_str());
    return 1;
  }
  std::vector<uint8_t> data;
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) data.insert(data.end(), buffer, buffer + n);
  bool read_failed = ferror(in);
  fclose(in);
  if (read_failed) {
    fprintf(stderr, "tbpack: cannot read %s\n", names[0].c_str());
    return 1;
  }
  std::vector<uint8_t> file;
  tbpack::Stats stats;
  if (!tbpack::Pack(data, options, &file, &stats, &error)) {
    fprintf(stderr, "tbpack: %s\n", error.c_str());
    return 1;
  }
  FILE* out = fopen(names[1].c_str(), "wb");
  if (!out || fwrite(file.data(), 1, file.size(), out) != file.size() || fclose(out) != 0) {
    fprintf(stderr, "tbpack: cannot write %s\n", names[1].c_str());
    return 1;
  }
  printf("%s: %llu bytes in %u blocks (%u stored as is) -> %llu bytes, %.2f%%\n", names[1].c_str(),
         (unsigned long long)stats.input_bytes, stats.blocks, stats.raw_blocks,
         (unsigned long long)stats.output_bytes,
         100.0 * double(stats.output_bytes) / double(stats.input_bytes));
  return 0;
}
