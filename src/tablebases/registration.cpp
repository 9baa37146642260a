// Registration: finds the table files along the path list, checks each one's
// size against the catalogue, keeps its name (and, for a compressed file, its
// decoder) and enters the table's material into the lookup tree. Files are
// opened only to be checked; the block cache opens them again when a probe
// needs a block.
#include <sys/types.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tablebases/cache.h"
#include "tablebases/catalogue.h"
#include "tablebases/decode.h"
#include "tablebases/material.h"
#include "tablebases/placement.h"
#include "tablebases/settings.h"
#include "tablebases/tablebases.h"

namespace {

constexpr size_t kNameSize = 1024;  // room for a directory and a file name
uint64_t compressed_files_opened;   // since program start; never reset
uint64_t index_memory;              // decoders and decode contexts of this registration

[[noreturn]] void Fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
  std::exit(1);
}

// Parts of a table side: one, or for a split table enough parts of 2^31 bytes.
int PartCount(const TablebaseDescriptor& t, int side) {
  if (!(t.flags & SplitFiles)) return 1;
  uint64_t bytes = t.entries[side] * ((t.flags & WideEntries) ? 2 : 1);
  return static_cast<int>(bytes >> 31) + 1;
}

char PartCharacter(int part) {
  return static_cast<char>(part < 10 ? '0' + part : 'a' + part - 10);
}

void VerifyTableSize(const TablebaseDescriptor& t, int side, uint64_t size, const char* name) {
  uint64_t expected = t.entries[side];
  if (!(t.flags & SplitFiles)) {
    if (size == expected) return;
    Fatal("*** %s corrupted %llu %llu %llu\n", name, static_cast<unsigned long long>(expected),
          static_cast<unsigned long long>(expected), static_cast<unsigned long long>(size));
  }
  uint64_t part = (t.flags & WideEntries) ? uint64_t{1} << 30 : uint64_t{1} << 31;
  if (size == part || size == expected % part) return;
  Fatal("*** %s corrupted %llu %llu %llu\n", name, static_cast<unsigned long long>(part),
        static_cast<unsigned long long>(expected % part), static_cast<unsigned long long>(size));
}

const char* ErrorText(int code) {
  switch (ErrorKind(code)) {
    case kReadError:
      return "read error\n";
    case kOutOfMemory:
      return "out of memory\n";
    case kFileBroken:
      return "file broken\n";
    default:
      return nullptr;
  }
}

// Opens the first name form of the part that exists; *compressed tells the
// forms apart. Null when none opens.
FILE* OpenPart(const char* directory, const TablebaseDescriptor& t, int side, int part, char* name,
               bool* compressed) {
  size_t length = std::strlen(directory);
  const char* separator = (length == 0 || directory[length - 1] == '/') ? "" : "/";
  const bool split = t.flags & SplitFiles;
  const char* ending = side == 0 ? "nbw" : "nbb";
  char stem[kNameSize];
  int stem_length = split
                        ? std::snprintf(stem, sizeof stem, "%s%s%s.%c", directory, separator,
                                        t.name, PartCharacter(part))
                        : std::snprintf(stem, sizeof stem, "%s%s%s", directory, separator, t.name);
  if (stem_length < 0 || stem_length + 9 >= static_cast<int>(kNameSize)) return nullptr;
  struct Form {
    const char* pattern;
    bool compressed;
    bool whole_tables_only;
  };
  static const Form forms[] = {
      {"%s.%s", false, false},     // kpk.nbw
      {"%s.%s.emd", true, false},  // kpk.nbw.emd
      {"%s_%s.emd", true, true},   // kpk_nbw.emd
      {"%s_%s_emd", true, true},   // kpk_nbw_emd
      {"%s%s.emd", true, true},    // kpknbw.emd, five men at most
  };
  for (int f = 0; f < 5; f++) {
    if (forms[f].whole_tables_only && split) break;
    if (f == 4 && t.table_number > 145) break;
    if (std::snprintf(name, kNameSize, forms[f].pattern, stem, ending) >=
        static_cast<int>(kNameSize))
      return nullptr;
    FILE* file = std::fopen(name, "rb");
    if (file) {
      *compressed = forms[f].compressed;
      return file;
    }
  }
  return nullptr;
}

bool RegisterTablePart(const char* directory, int n, int side, int part) {
  TablebaseDescriptor& t = tablebase_catalogue[n];
  if (t.part_path[side][part]) return true;
  char name[kNameSize];
  bool compressed = false;
  FILE* file = OpenPart(directory, t, side, part, name, &compressed);
  if (file == nullptr) return false;
  const bool wide = t.flags & WideEntries;
  CompressedFileDecoder* decoder = nullptr;
  if (!compressed) {
    // Every plain file is measured, in 64 bits: its entries are its bytes, or
    // half of them with two-byte entries.
    if (fseeko(file, 0, SEEK_END) != 0) Fatal("*** Seek in %s failed\n", name);
    const off_t size = ftello(file);
    if (size < 0) Fatal("*** Seek in %s failed\n", name);
    VerifyTableSize(t, side, static_cast<uint64_t>(size) / (wide ? 2 : 1), name);
  } else {
    compressed_files_opened++;
    int code = ReadCompressedHeader(&decoder, file);
    if (code != 0) {
      const char* text = ErrorText(code);
      if (text)
        Fatal("*** Unable to read %s - %s", name, text);
      else
        Fatal("*** Unable to read %s - error %d\n", name, code);
    }
    index_memory += CompressedDecoderMemory(decoder);
    if (decoder->block_size != kCacheBlockSize)
      Fatal("*** %s: Unsupported block size %d\n", name, decoder->block_size);
    uint64_t blocks = static_cast<uint64_t>(decoder->block_count) - 1;
    uint64_t size = wide ? blocks * (kCacheBlockSize / 2) + decoder->last_block_size / 2
                         : blocks * kCacheBlockSize + decoder->last_block_size;
    VerifyTableSize(t, side, size, name);
  }
  std::fclose(file);
  if (!EnterMaterialSignature(t)) Fatal("*** Unable to register %s\n", name);
  size_t length = std::strlen(name) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (copy == nullptr) Fatal("*** Cannot allocate %d bytes of memory\n", static_cast<int>(length));
  std::memcpy(copy, name, length);
  t.part_path[side][part] = copy;
  if (t.bucket_table[side] == nullptr) {
    t.bucket_table[side] = CreateBucketTable();
    if (t.bucket_table[side] == nullptr)
      Fatal("*** Cannot allocate %d bytes of memory\n",
            static_cast<int>(kCacheBucketCount * sizeof(CacheBucket)));
  }
  t.part_decoder[side][part] = decoder;
  return true;
}

bool RegisterTableSide(const char* directory, int n, int side) {
  int parts = PartCount(tablebase_catalogue[n], side);
  int part = 0;
  while (part < parts && RegisterTablePart(directory, n, side, part)) part++;
  return part > 0;
}

// Forgets every name, decoder and bucket table of an earlier registration.
void ForgetRegistration() {
  for (int n = 1; n <= kTableCount; n++) {
    TablebaseDescriptor& t = tablebase_catalogue[n];
    for (int side = 0; side < 2; side++) {
      t.file_lock[side] = 0;
      FreeBucketTable(t.bucket_table[side]);
      t.bucket_table[side] = nullptr;
      for (int part = 0; part < kMaxTableParts; part++) {
        std::free(t.part_path[side][part]);
        t.part_path[side][part] = nullptr;
        FreeCompressedDecoder(t.part_decoder[side][part]);
        t.part_decoder[side][part] = nullptr;
      }
    }
  }
}

}  // namespace

int RegisterTablebases(const char* path_list) {
  index_memory = 0;
  tablebase_memory_used = 0;
  // The cache lets go of every block, file and decode context first: what
  // follows frees the names, decoders and buckets it reads.
  PrepareBlockCacheForRegistration();
  BuildPlacementTables();
  BuildMaterialTree();
  ForgetRegistration();
  if (path_list == nullptr) return 0;
  int largest = 0;
  const char* entry = path_list;
  for (;;) {
    size_t length = std::strcspn(entry, ",;");
    char directory[kNameSize];
    if (length < sizeof directory) {
      std::memcpy(directory, entry, length);
      directory[length] = '\0';
      for (int n = 1; n <= kTableCount; n++) {
        bool found = RegisterTableSide(directory, n, 0);
        if (!(tablebase_catalogue[n].flags & SymmetricMaterial))
          found = RegisterTableSide(directory, n, 1) || found;
        if (found) largest = n;
      }
    }
    if (entry[length] == '\0') break;
    entry += length + 1;
  }
  if (compressed_files_opened != 0) {
    int code = ProvideDecodeContexts(&index_memory);
    if (code != 0) Fatal("*** Cannot allocate decode block: error code %d\n", code);
  }
  tablebase_memory_used = static_cast<int>(index_memory);
  if (largest >= 146) return 6;
  if (largest >= 36) return 5;
  if (largest >= 6) return 4;
  if (largest >= 1) return 3;
  return 0;
}
