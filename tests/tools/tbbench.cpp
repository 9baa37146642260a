// tbbench: work loads for timing the block decoder and the block cache from outside.
//   tbbench expand FILE ROUNDS        expands every block of a compressed file ROUNDS times
//   tbbench hits THREADS FETCHES      FETCHES cache hits per thread on 64 cached blocks
//   tbbench pack IN ROUNDS            packs IN with the test packer ROUNDS times
// Run with 0 rounds or fetches to time the set-up alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tablebases/cache.h"
#include "tablebases/catalogue.h"
#include "tablebases/decode.h"
#include "tools/pack.h"

namespace {

// Runs one work load per process, picked by main from the arguments, so that a timer outside can
// measure it. Expand loads its blocks first and then only decodes, Hits fills the cache before its
// threads start, and PackRounds reads its input once. The rounds thus repeat just the work of
// interest, and the time of a run with 0 rounds can be subtracted. Failures to read or decode end
// with exit code 1, wrong arguments with 2.
std::vector<uint8_t> ReadAll(const char* name) {
  std::vector<uint8_t> data;
  FILE* f = fopen(name, "rb");
  if (!f) {
    fprintf(stderr, "tbbench: cannot open %s\n", name);
    exit(1);
  }
  for (int c; (c = fgetc(f)) != EOF;) data.push_back(uint8_t(c));
  fclose(f);
  return data;
}

int Expand(const char* name, long rounds) {
  FILE* stream = fopen(name, "rb");
  CompressedFileDecoder* decoder = nullptr;
  if (!stream || ReadCompressedHeader(&decoder, stream) != 0) {
    fprintf(stderr, "tbbench: cannot read %s\n", name);
    return 1;
  }
  // Load every block once; time only the expansion of the loaded input.
  const int32_t n = decoder->block_count;
  // One context per block, as each holds its loaded input between rounds. They share a single
  // output buffer, so each expansion overwrites the one before.
  std::vector<DecodeContext*> contexts(static_cast<size_t>(n));
  std::vector<uint8_t> output(size_t(decoder->block_size) + kDecodeOutputSlack);
  for (int32_t b = 0; b < n; ++b) {
    CreateDecodeContext(&contexts[b]);
    InitializeBlockDecoder(contexts[b], kDecodeInputSize, output.data());
    if (LoadCompressedBlock(contexts[b], decoder, stream, uint32_t(b)) != 0) return 1;
  }
  uint64_t bytes = 0, check = 0;
  for (long r = 0; r < rounds; ++r) {
    for (int32_t b = 0; b < n; ++b) {
      DecodeContext* c = contexts[b];
      if (c->stored_size != c->expected_size) c->out_pos = c->output;  // start afresh
      if (DecodeLoadedBlock(c, decoder, c->expected_size) != 0) return 1;
      bytes += uint64_t(c->expected_size);
      // Samples the byte at offset b modulo the block's size (block 5 of 8192 bytes gives
      // output[5]) before the next block overwrites the buffer. The printed sum makes the decoded
      // bytes count as used.
      check += output[size_t(b) % size_t(c->expected_size)];
    }
  }
  printf("%llu bytes expanded (%llu)\n", (unsigned long long)bytes, (unsigned long long)check);
  return 0;
}

int Hits(int threads, long fetches) {
  char name[] = "/tmp/tbbench-XXXXXX";
  int fd = mkstemp(name);
  std::vector<uint8_t> data(64 * 8192);
  // 8192 * 7 is a multiple of 256, so without i / 8192 all blocks would be equal; with it block b
  // starts with byte b.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 8192);
  if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size())) return 1;
  close(fd);
  TablebaseDescriptor& table = tablebase_catalogue[1];
  table.part_path[0][0] = name;
  table.bucket_table[0] = CreateBucketTable();
  std::vector<uint8_t> memory(1048576);
  SizeBlockCache(memory.data(), memory.size());
  // Fetches each block once on this thread, so that the workers find the blocks already loaded.
  for (uint32_t b = 0; b < 64; ++b) FetchTableByte(1, 0, b, 0);
  std::vector<long> sums(static_cast<size_t>(threads), 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, fetches, &sums] {
      uint32_t seed = uint32_t(t) * 2654435761u + 1;
      long sum = 0;
      for (long i = 0; i < fetches; ++i) {
        seed = seed * 1103515245 + 12345;
        // Block number from bits 10 to 15, offset from bits 16 to 28: the two do not overlap, and
        // the low bits of such a generator, which repeat quickly, stay unused.
        sum += FetchTableByte(1, 0, (seed >> 10) & 63, int((seed >> 16) & 8191));
      }
      sums[size_t(t)] = sum;
    });
  }
  for (auto& w : workers) w.join();
  long total = 0;
  for (long s : sums) total += s;
  printf("%ld fetches per thread (%ld)\n", fetches, total);
  CloseTableFiles();
  unlink(name);
  return 0;
}

int PackRounds(const char* name, long rounds) {
  std::vector<uint8_t> data = ReadAll(name), file;
  std::string error;
  tbpack::Stats stats;
  // With 0 rounds stats keeps its initial zeros and the line below prints 0 -> 0.
  for (long r = 0; r < rounds; ++r)
    if (!tbpack::Pack(data, tbpack::Options(), &file, &stats, &error)) return 1;
  printf("%llu -> %llu bytes\n", (unsigned long long)stats.input_bytes,
         (unsigned long long)stats.output_bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "expand") == 0) return Expand(argv[2], atol(argv[3]));
  if (argc == 4 && strcmp(argv[1], "hits") == 0) return Hits(atoi(argv[2]), atol(argv[3]));
  if (argc == 4 && strcmp(argv[1], "pack") == 0) return PackRounds(argv[2], atol(argv[3]));
  fprintf(stderr, "usage: tbbench expand FILE ROUNDS | hits THREADS FETCHES | pack IN ROUNDS\n");
  return 2;
}
