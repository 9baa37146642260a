// Book file records in and out: every multi-byte value is little-endian and
// is assembled and split byte by byte, so the files are the same on every
// machine.
#include <cstring>

#include "book/book.h"
#include "core/records.h"
#include "platform/platform.h"
#include "position/init.h"

// Converts book records between file bytes and memory, and finds the cluster and key that belong
// to a position or move. A lookup goes from hash_key to slot, index entry, count word and bounds
// check, and only then to the records. Records read and written pass through one byte buffer, and
// a cluster that is read replaces the previous one in cluster_buffer, so a caller that needs two
// clusters copies the first.
BookRecord cluster_buffer[kClusterCapacity];

namespace {

// Records travel through these buffers; only the main thread reads and writes
// the book files.
unsigned char record_bytes[kClusterCapacity * kBookRecordBytes];

void PutWord(unsigned char* bytes, uint32_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
  bytes[2] = static_cast<unsigned char>(value >> 16);
  bytes[3] = static_cast<unsigned char>(value >> 24);
}

// The books that have shown a damaged cluster: each is reported once.
constexpr int kWarnedBooks = 8;
// Entries fill from the front and null marks a free one. Books are told apart by stream pointer
// alone, so the table must be cleared after a reopen: a new stream may get an old address.
FILE* warned_books[kWarnedBooks];

const char* BookName(FILE* stream) {
  if (stream == book_file) return "book.bin";
  if (stream == books_file) return "books.bin";
  if (stream == computer_book_file) return "bookc.bin";
  return "book file";
}

void WarnDamagedBook(FILE* stream, int slot) {
  for (FILE* warned : warned_books)
    if (warned == stream) return;
  // With all eight entries taken the stream is not remembered, and its warning repeats on later
  // calls.
  for (FILE*& warned : warned_books) {
    if (warned == nullptr) {
      warned = stream;
      break;
    }
  }
  PrintMasked(kAlwaysShown,
              "WARNING.  %s has a damaged cluster (slot %d); such positions have no book moves.\n",
              BookName(stream), slot);
}

}  // namespace

void ForgetDamagedBookWarnings() {
  for (FILE*& warned : warned_books) warned = nullptr;
}

int CheckBookCluster(FILE* stream, long start, int32_t count, int slot) {
  long size = PlatformStreamSize(stream);
  // A negative size skips the file-length test and leaves only the capacity limit. For start
  // 131072 and count 3 the cluster ends at 131072 + 4 + 60 = 131136, which must not exceed the
  // size.
  if (count >= 0 && count <= kClusterCapacity &&
      (size < 0 || start + 4 + long{kBookRecordBytes} * count <= size))
    return 1;
  WarnDamagedBook(stream, slot);
  return 0;
}

const unsigned char* PackLittleEndian64(uint64_t value) {
  static unsigned char bytes[8];
  PutWord(bytes, static_cast<uint32_t>(value));
  PutWord(bytes + 4, static_cast<uint32_t>(value >> 32));
  return bytes;
}

const unsigned char* PackLittleEndian32(uint32_t value) {
  static unsigned char bytes[4];
  PutWord(bytes, value);
  return bytes;
}

int ReadBookEntries(FILE* stream, int count, BookRecord* destination) {
  if (count < 1) return 0;
  if (count > kClusterCapacity) count = kClusterCapacity;
  // With the record size as the item size, fread counts whole records only, so a cut-off last
  // record is dropped.
  size_t got = std::fread(record_bytes, kBookRecordBytes, count, stream);
  for (size_t i = 0; i < got; i++) {
    const unsigned char* p = record_bytes + i * kBookRecordBytes;
    BookRecord& r = destination[i];
    r.key_low = UnpackLittleEndian32(p);
    r.key_high = UnpackLittleEndian32(p + 4);
    r.status_played = UnpackLittleEndian32(p + 8);
    uint32_t learn_bits = UnpackLittleEndian32(p + 12);
    std::memcpy(&r.learn, &learn_bits, sizeof r.learn);
    r.cap = static_cast<int32_t>(UnpackLittleEndian32(p + 16));
  }
  return static_cast<int>(got);
}

int WriteBookEntries(FILE* stream, int count, const BookRecord* source) {
  int written = 0;
  while (count > 0) {
    // record_bytes holds 8000 records, so 20000 go out as 8000, 8000 and 4000.
    int chunk = count < kClusterCapacity ? count : kClusterCapacity;
    for (int i = 0; i < chunk; i++) {
      unsigned char* p = record_bytes + i * kBookRecordBytes;
      const BookRecord& r = source[i];
      uint32_t learn_bits;
      std::memcpy(&learn_bits, &r.learn, sizeof learn_bits);
      PutWord(p, r.key_low);
      PutWord(p + 4, r.key_high);
      PutWord(p + 8, r.status_played);
      PutWord(p + 12, learn_bits);
      PutWord(p + 16, static_cast<uint32_t>(r.cap));
    }
    size_t put = std::fwrite(record_bytes, kBookRecordBytes, chunk, stream);
    written += static_cast<int>(put);
    if (put != static_cast<size_t>(chunk)) break;
    source += chunk;
    count -= chunk;
  }
  return written;
}

uint64_t BookKey(uint64_t before, uint64_t after, int wtm) {
  uint64_t side_key = book_side_key[wtm ? 1 : 0];
  uint32_t low = static_cast<uint32_t>(after ^ side_key);
  // The low 48 bits come from the position after the move, mixed with the mover's side key. High
  // words 0x12345678 (before) and 0x9abcdef0 (after, mixed) give 0x1234def0.
  uint32_t high = (static_cast<uint32_t>(before >> 32) & 0xffff0000u) |
                  (static_cast<uint32_t>((after ^ side_key) >> 32) & 0x0000ffffu);
  return uint64_t{high} << 32 | low;
}

int FindBookRecord(const BookRecord* records, int count, uint64_t book_key) {
  // A linear scan, because the list need not be sorted by key.
  for (int i = 0; i < count; i++)
    if (RecordKey(records[i]) == book_key) return i;
  return -1;
}

uint64_t BookKeyOfMove(SearchBlock* block, int ply, Move move, int wtm) {
  // Saved first, since ApplyMove changes hash_key.
  uint64_t before = block->pos.hash_key;
  ApplyMove(block, ply, move, wtm);
  uint64_t key = BookKey(before, block->pos.hash_key, wtm);
  RetractMove(block, ply, move, wtm);
  return key;
}

int ReadBookCluster(FILE* stream, uint64_t hash_key, long* offset) {
  if (offset) *offset = 0;
  if (stream == nullptr) return 0;
  unsigned char word[4];
  if (std::fseek(stream, 4L * BookSlot(hash_key), SEEK_SET) != 0 ||
      std::fread(word, 1, 4, stream) != 4)
    return 0;
  int32_t start = static_cast<int32_t>(UnpackLittleEndian32(word));
  if (start <= 0) return 0;
  if (std::fseek(stream, start, SEEK_SET) != 0 || std::fread(word, 1, 4, stream) != 4) return 0;
  int32_t count = static_cast<int32_t>(UnpackLittleEndian32(word));
  // An empty cluster still reports its offset, unlike a damaged one, which leaves it 0.
  if (count < 1) {
    if (offset) *offset = start;
    return 0;
  }
  if (!CheckBookCluster(stream, start, count, BookSlot(hash_key))) return 0;
  if (offset) *offset = start;
  // Reading continues right after the count word, so the check above must leave the stream
  // position unchanged.
  return ReadBookEntries(stream, count, cluster_buffer);
}
