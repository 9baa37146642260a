// The opening books: the book file layout and its record input and output,
// the choice of a book move at the root, and book creation from PGN games.
#pragma once

#include <cstdint>
#include <cstdio>

#include "book/settings.h"
#include "position/position.h"
#include "search/book_probe.h"

struct SearchBlock;

// ---------------------------------------------------------------------------
// File layout. A book file starts with an index of 32,768 little-endian int32
// entries, one per slot: the file offset of the slot's cluster, or 0 or less
// when the slot has none. The clusters follow from offset 0x20000: a count N,
// then N records of 20 bytes. The last 4 bytes hold the version word of the
// program that wrote the file (major x 65,536 + minor).
constexpr int kBookSlots = 32768;
constexpr long kBookClusterStart = 0x20000;
constexpr int kBookRecordBytes = 20;
constexpr int kClusterCapacity = 8000;  // records a reader keeps of one cluster
constexpr int32_t kNoCapScore = -65536;
constexpr int kOldestBookMajorVersion = 17;

// Status byte of a record (bits 24-31 of status_played).
constexpr int kBookBlunder = 0x01;    // "??"
constexpr int kBookMistake = 0x02;    // "?"
constexpr int kBookEqual = 0x04;      // "="
constexpr int kBookGood = 0x08;       // "!"
constexpr int kBookExcellent = 0x10;  // "!!"
constexpr int kBookBlackWon = 0x20;   // in a game Black won, or of unknown result
constexpr int kBookDrawn = 0x40;      // in a drawn game
constexpr int kBookWhiteWon = 0x80;   // in a game White won, or of unknown result

// One book move, as the five 32-bit words of the file.
struct BookRecord {
  uint32_t key_low;
  uint32_t key_high;
  uint32_t status_played;  // status byte in bits 24-31, the played value in bits 0-23
  float learn;             // learned value in pawns from White's view; 0 for none
  int32_t cap;             // CAP score in centipawns for the mover; kNoCapScore for none
};

inline int BookStatus(const BookRecord& record) {
  return static_cast<int>(record.status_played >> 24);
}
inline int BookPlayed(const BookRecord& record) {
  return static_cast<int>(record.status_played & 0xffffff);
}

// The cluster read last by any book reader.
extern BookRecord cluster_buffer[kClusterCapacity];

// Reads count records (20 bytes each) from the stream's current position into
// destination and returns how many whole records arrived; a count below 1
// reads nothing. At most kClusterCapacity records are read per call.
int ReadBookEntries(FILE* stream, int count, BookRecord* destination);
// Writes count records at the stream's current position; returns how many
// were written whole.
int WriteBookEntries(FILE* stream, int count, const BookRecord* source);
// The bytes of a value, least significant first, in a static buffer that the
// next call overwrites.
const unsigned char* PackLittleEndian64(uint64_t value);
const unsigned char* PackLittleEndian32(uint32_t value);

// The slot of a position: the high 32 bits of its hash_key shifted right by 17.
inline int BookSlot(uint64_t hash_key) {
  return static_cast<int>(hash_key >> 49);
}
// The book key of a move of side wtm from a position with key `before` to one
// with key `after`: key_high in the upper 32 bits, key_low in the lower. Its
// upper 16 bits are those of `before`, so all moves of a position share its
// slot.
uint64_t BookKey(uint64_t before, uint64_t after, int wtm);
inline uint64_t RecordKey(const BookRecord& record) {
  return uint64_t{record.key_high} << 32 | record.key_low;
}
// Index of the first record of the list with this book key, or -1.
int FindBookRecord(const BookRecord* records, int count, uint64_t book_key);
// The book key of move at ply for side wtm in the block's position (the move
// is made and taken back at that ply).
uint64_t BookKeyOfMove(SearchBlock* block, int ply, Move move, int wtm);

// Reads the cluster of the position with this hash_key from the book stream
// into cluster_buffer. Returns its record count, 0 when the position has no
// cluster or the file cannot be read; *offset (when given) receives the
// cluster's file offset (0 for none). A damaged cluster (see
// CheckBookCluster) counts as none.
int ReadBookCluster(FILE* stream, uint64_t hash_key, long* offset);
// 1 when a cluster of count records at offset start of the slot fits the
// cluster buffer and the file. Otherwise 0, and the first damaged cluster of
// each book is reported.
int CheckBookCluster(FILE* stream, long start, int32_t count, int slot);
// Lets every book report its next damaged cluster again (the files were
// opened anew).
void ForgetDamagedBookWarnings();

// ---------------------------------------------------------------------------
// The book files of the book directory.

// Opens book.bin for reading and writing (else for reading only, with book
// and result learning switched off), books.bin as the start book and
// bookc.bin, then checks book.bin's version; a book.bin older than version 17
// closes book.bin and books.bin. The messages have message_class, except the
// version error (always shown). Returns 1 when book.bin is open.
int OpenBookFiles(int message_class);
// Closes the three books and a special player's book.
void CloseBookFiles();
// Closes and opens the book files again, as at start-up; the game keeps its
// choice of start book.
void ReopenBookFiles();

// ---------------------------------------------------------------------------
// Book move choice (Book itself is declared for the search in
// search/book_probe.h). The settings live in book/settings.h.
// The book reply with the largest played count for side to move side in the
// block's position at ply 2, or 0.
Move FindBookReply(SearchBlock* block, int side);

// ---------------------------------------------------------------------------
// Book creation.

// One move of a sort run: the book key, the status (marks and result bits)
// and side_play (bit 7 the mover, 1 White; bits 0-6 the play value).
struct BookSortRecord {
  uint32_t key_low;
  uint32_t key_high;
  uint8_t status;
  uint8_t side_play;
};
constexpr int kSortRecordBytes = 10;
constexpr int kSortRunRecords = 4000000;
constexpr int kMergeBufferRecords = 1000;

// Status bits of annotation marks: "??" 0x01, "?" 0x02, "=" 0x04, "!" 0x08,
// "!!" 0x10 ("?!" gives 0x0a).
int ParseAnnotationMarks(const char* text);
// Orders two records by their 64-bit key, unsigned, ascending: -1, 0 or 1.
int CompareSortEntries(const void* a, const void* b);
// Sorts the records and writes them to "sort.<run>": in the creation's
// private directory while a creation runs, else in the working directory.
// Returns 1, or 0 when the file cannot be written (reported).
int WriteSortRun(BookSortRecord* records, int count, int run);
// The next record of the merge over the runs 1..run_count: start set opens
// them. Returns 1 with a record, 0 with the key-0 end record once every run is
// exhausted, -1 when a run cannot be opened or read (reported); the run files
// are closed after 0 and -1.
int MergeNextSortEntry(int run_count, int start, BookSortRecord* record);

// Builds a book from PGN games: words[0] the output name, words[2] the PGN
// file, words[3] maxply, words[4] minplay, words[5] the win/lose percentage.
// Games that start from a position of their own (FEN) are skipped. The book
// replaces the output file only when it was written whole; on any failure the
// earlier file stays as it was and a message says why. Afterwards the book
// files of the book directory are opened again.
void CreateBookFromPgn(SearchBlock* block, int count, char** words);

// The "book" options; words[0] is the command word (the output name for
// "create"), words[1] the option.
void ExecuteBookCommand(SearchBlock* block, int count, char** words);
