// Book creation from PGN games. Every move up to maxply plies becomes a
// 10-byte sort record; the records are sorted in memory in runs written to
// "sort.<n>" in the working directory, and the runs are merged into the book
// one cluster at a time, so the book is never held in memory whole.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/pgn.h"
#include "search/records.h"

namespace {

constexpr int kUnknownResult = kBookWhiteWon | kBookBlackWon;
constexpr int kProgressStep = 100000;
constexpr int kProgressLine = 6000000;
constexpr int kRunWriteChunk = 10000;  // records packed per write of a run

// Merge state of one run file.
struct MergeRun {
  FILE* file;
  BookSortRecord* buffer;
  int left;  // records left in the buffer
  int next;  // position of the next one
};
MergeRun* merge_runs;
int merge_run_count;

inline uint64_t SortKey(const BookSortRecord& r) {
  return uint64_t{r.key_high} << 32 | r.key_low;
}

void PackSortRecord(const BookSortRecord& r, unsigned char* p) {
  std::memcpy(p, PackLittleEndian32(r.key_low), 4);
  std::memcpy(p + 4, PackLittleEndian32(r.key_high), 4);
  p[8] = r.status;
  p[9] = r.side_play;
}

void UnpackSortRecord(const unsigned char* p, BookSortRecord& r) {
  r.key_low = UnpackLittleEndian32(p);
  r.key_high = UnpackLittleEndian32(p + 4);
  r.status = p[8];
  r.side_play = p[9];
}

void SortRunName(char* name, int size, int run) {
  std::snprintf(name, size, "sort.%d", run);
}

void RemoveSortRuns(int run_count) {
  for (int run = 1; run <= run_count; run++) {
    char name[32];
    SortRunName(name, sizeof name, run);
    std::remove(name);
  }
}

void FillMergeBuffer(MergeRun& run) {
  static unsigned char bytes[kMergeBufferRecords * kSortRecordBytes];
  size_t got = std::fread(bytes, kSortRecordBytes, kMergeBufferRecords, run.file);
  for (size_t i = 0; i < got; i++) UnpackSortRecord(bytes + i * kSortRecordBytes, run.buffer[i]);
  run.left = static_cast<int>(got);
  run.next = 0;
}

// Progress marks: one per 100,000 moves, a count every 6,000,000.
void ShowProgress(int done, int* run_written) {
  if (done % kProgressStep != 0) return;
  std::printf("%s", *run_written ? "S" : ".");
  *run_written = 0;
  if (done % kProgressLine == 0) std::printf(" (%dk)\n", done / 1000);
  std::fflush(stdout);
}

int VersionWord() {
  const char* point = std::strchr(version_text, '.');
  int major = std::atoi(version_text);
  int minor = point ? std::atoi(point + 1) : 0;
  return major * 65536 + minor;
}

bool WriteWord(FILE* file, uint32_t value) {
  return std::fwrite(PackLittleEndian32(value), 1, 4, file) == 4;
}

// Wins and losses of the mover that one record adds: a White win (or an
// unknown result) is a win when White moved, a Black win when Black moved.
void CountResult(const BookSortRecord& r, int* wins, int* losses) {
  bool white_moved = (r.side_play & 0x80) != 0;
  if (r.status & kBookWhiteWon) ++*(white_moved ? wins : losses);
  if (r.status & kBookBlackWon) ++*(white_moved ? losses : wins);
}

// Ends a creation that cannot go on: the runs and an output file that the
// creation itself made are removed, and no book stays open.
void AbandonCreation(int run_count, const char* output, bool output_existed) {
  RemoveSortRuns(run_count);
  if (book_file) std::fclose(book_file);
  book_file = nullptr;
  if (!output_existed) std::remove(output);
}

}  // namespace

int ParseAnnotationMarks(const char* text) {
  int marks = 0;
  for (const char* p = text; *p; p++) {
    if (p[0] == '?') {
      if (p[1] == '?') {
        marks |= kBookBlunder;
        p++;
      } else {
        marks |= kBookMistake;
      }
    } else if (p[0] == '!') {
      if (p[1] == '!') {
        marks |= kBookExcellent;
        p++;
      } else {
        marks |= kBookGood;
      }
    } else if (p[0] == '=') {
      marks |= kBookEqual;
    }
  }
  return marks;
}

int CompareSortEntries(const void* a, const void* b) {
  uint64_t ka = SortKey(*static_cast<const BookSortRecord*>(a));
  uint64_t kb = SortKey(*static_cast<const BookSortRecord*>(b));
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

int WriteSortRun(BookSortRecord* records, int count, int run) {
  std::qsort(records, count, sizeof(BookSortRecord), CompareSortEntries);
  char name[32];
  SortRunName(name, sizeof name, run);
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr) {
    std::printf("ERROR.  unable to open sort output file\n");
    return 0;
  }
  static unsigned char bytes[kRunWriteChunk * kSortRecordBytes];
  bool ok = true;
  for (int at = 0; ok && at < count; at += kRunWriteChunk) {
    int chunk = std::min(kRunWriteChunk, count - at);
    for (int i = 0; i < chunk; i++) PackSortRecord(records[at + i], bytes + i * kSortRecordBytes);
    ok = std::fwrite(bytes, kSortRecordBytes, chunk, file) == static_cast<size_t>(chunk);
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) PrintMasked(kAlwaysShown, "ERROR!  write failed, disk probably full.\n");
  return ok ? 1 : 0;
}

int MergeNextSortEntry(int run_count, int start, BookSortRecord* record) {
  if (start) {
    merge_run_count = run_count;
    merge_runs =
        static_cast<MergeRun*>(std::calloc(run_count > 0 ? run_count : 1, sizeof(MergeRun)));
    if (merge_runs == nullptr) {
      std::printf("out of memory.  aborting. \n");
      StopSearchAndExit(1);
    }
    for (int i = 0; i < run_count; i++) {
      char name[32];
      SortRunName(name, sizeof name, i + 1);
      merge_runs[i].file = std::fopen(name, "rb");
      if (merge_runs[i].file == nullptr) {
        std::printf("unable to open sort.%d file, may be too many files open.\n", i + 1);
        StopSearchAndExit(1);
      }
      merge_runs[i].buffer =
          static_cast<BookSortRecord*>(std::malloc(kMergeBufferRecords * sizeof(BookSortRecord)));
      if (merge_runs[i].buffer == nullptr) {
        std::printf("out of memory.  aborting. \n");
        StopSearchAndExit(1);
      }
      FillMergeBuffer(merge_runs[i]);
    }
  }
  int best = -1;
  for (int i = 0; i < merge_run_count; i++) {
    MergeRun& run = merge_runs[i];
    if (run.left == 0) continue;
    if (best < 0 ||
        SortKey(run.buffer[run.next]) < SortKey(merge_runs[best].buffer[merge_runs[best].next]))
      best = i;
  }
  if (best < 0) {
    for (int i = 0; i < merge_run_count; i++) {
      std::fclose(merge_runs[i].file);
      std::free(merge_runs[i].buffer);
    }
    std::free(merge_runs);
    merge_runs = nullptr;
    merge_run_count = 0;
    *record = BookSortRecord{};
    return 0;
  }
  MergeRun& run = merge_runs[best];
  *record = run.buffer[run.next++];
  if (--run.left == 0) FillMergeBuffer(run);
  return 1;
}

void CreateBookFromPgn(SearchBlock* block, int count, char** words) {
  if (count < 4) {
    PrintMasked(kAlwaysShown, "usage:  <binfile> create <pgn-filename> ");
    PrintMasked(kAlwaysShown, "maxply [minplay] [win/lose %%]\n");
    return;
  }
  char output[kFileNameSize];
  std::snprintf(output, sizeof output, "%s%s", words[0],
                std::strstr(words[0], ".bin") ? "" : ".bin");
  const bool start_book_mode = std::strstr(output, "book.bin") == nullptr;
  const int max_ply = std::atoi(words[3]);
  const int min_play = count > 4 ? std::atoi(words[4]) : 0;
  const double win_lose = count > 5 ? std::atof(words[5]) : 0.0;
  const double ratio = win_lose / 100.0;

  // Parsing.
  FILE* pgn = std::fopen(words[2], "rb");
  if (pgn == nullptr) {
    std::printf("file %s does not exist.\n", words[2]);
    return;
  }
  ReadPgnItem(nullptr, 0);
  if (book_file) std::fclose(book_file);
  book_file = nullptr;
  // The output is only tried here; it is truncated when the merge writes it,
  // so a creation that stops early leaves an earlier book as it was.
  FILE* probe = std::fopen(output, "rb");
  const bool output_existed = probe != nullptr;
  if (probe) std::fclose(probe);
  probe = std::fopen(output, "ab");
  if (probe == nullptr) {
    std::printf("ERROR.  unable to create book file %s\n", output);
    std::fclose(pgn);
    return;
  }
  std::fclose(probe);
  auto* buffer =
      static_cast<BookSortRecord*>(std::malloc(sizeof(BookSortRecord) * kSortRunRecords));
  if (buffer == nullptr) {
    PrintMasked(kAlwaysShown, "Unable to malloc() sort buffer, aborting\n");
    StopSearchAndExit(1);
  }
  std::printf("parsing pgn move file (100k moves/dot)\n");
  std::fflush(stdout);
  const unsigned int start_time = GetTimeCentiseconds();

  int item;
  do {
    item = ReadPgnItem(pgn, 0);
    if (item == kPgnEnd) PrintMasked(kAlwaysShown, "end-of-file reached\n");
  } while (item == kPgnMove);

  int games = 0, parsed = 0, errors = 0, discarded_ply = 0, deepest = 0;
  int runs = 0, buffered = 0, run_written = 0;
  int result = kUnknownResult;
  bool ended = false, failed = false;
  while (item != kPgnEnd && !ended && !failed) {
    if (std::strcmp(input_line, "end") == 0) break;
    if (item == kPgnTag) {
      if (std::strstr(input_line, "Site")) {
        games++;
        result = kUnknownResult;
      }
      if (std::strstr(input_line, "esult")) {
        if (std::strstr(input_line, "1-0"))
          result = kBookWhiteWon;
        else if (std::strstr(input_line, "0-1"))
          result = kBookBlackWon;
        else if (std::strstr(input_line, "1/2-1/2"))
          result = kBookDrawn;
        else if (std::strstr(input_line, "*"))
          result = kUnknownResult;
      }
      item = ReadPgnItem(pgn, 0);
      if (item == kPgnEnd) PrintMasked(kAlwaysShown, "end-of-file reached\n");
      continue;
    }

    // The moves of one game, made at ply 2 from the starting position.
    SetInitialPosition(&block->ply_state[2]);
    block->ply_state[1] = block->ply_state[2];
    int plies = 0, side = 1, move_number = 1;
    for (;;) {
      char token[kInputLineSize];
      CopyText(token, sizeof token, input_line);
      if (std::strcmp(token, "end") == 0) {
        ended = true;
        break;
      }
      int marks = 0;
      if (char* mark = std::strpbrk(token, "?!")) {
        marks = ParseAnnotationMarks(mark);
        *mark = '\0';
      }
      if (!std::strchr(token, '$') && !std::strchr(token, '*')) {
        int move = plies < max_ply ? ParsePgnMove(block, token, 2, side) : 0;
        if (move > 0) {
          parsed++;
          plies++;
          deepest = std::max(deepest, plies);
          const uint64_t before = block->pos.hash_key;
          ApplyMove(block, 2, move, side);
          PlyState& after = block->ply_state[3];
          if (after.castle_white < 0) after.castle_white = 0;
          if (after.castle_black < 0) after.castle_black = 0;
          block->ply_state[2] = after;
          const uint64_t key = BookKey(before, block->pos.hash_key, side);
          const int play = std::clamp(pgn_play_percent, 0, 127);
          BookSortRecord& r = buffer[buffered++];
          r.key_low = static_cast<uint32_t>(key);
          r.key_high = static_cast<uint32_t>(key >> 32);
          r.status = static_cast<uint8_t>(marks | result);
          r.side_play = static_cast<uint8_t>(128 * side + play);
          if (buffered == kSortRunRecords) {
            if (!WriteSortRun(buffer, buffered, ++runs)) {
              failed = true;
              break;
            }
            buffered = 0;
            run_written = 1;
          }
          ShowProgress(parsed, &run_written);
          if (!side) move_number++;
          side = !side;
        } else if (std::strspn(token, "0123456789/-.*") == std::strlen(token)) {
          // A move number or a result.
        } else if (plies >= max_ply) {
          discarded_ply++;
        } else {
          errors++;
          PrintMasked(kAlwaysShown, "ERROR!  move %d: %s is illegal (line %d)\n", move_number,
                      token, ReadPgnItem(pgn, -2));
          PrintBoardDiagram(stdout, &block->pos);
          // The rest of the game is skipped up to the next tag.
          item = ReadPgnItem(pgn, -1);
          while (item == kPgnMove) item = ReadPgnItem(pgn, 0);
          break;
        }
      }
      item = ReadPgnItem(pgn, 0);
      if (item != kPgnMove) break;
    }
    if (item == kPgnEnd) PrintMasked(kAlwaysShown, "end-of-file reached\n");
  }

  if (pgn != stdin) std::fclose(pgn);
  if (!failed && buffered > 0 && !WriteSortRun(buffer, buffered, ++runs)) failed = true;
  std::free(buffer);
  if (failed) {
    AbandonCreation(runs, output, output_existed);
    return;
  }
  std::printf("S  <done>\n");
  if (parsed == 0) {
    PrintMasked(kAlwaysShown, "ERROR - empty input PGN file\n");
    AbandonCreation(runs, output, output_existed);
    return;
  }

  // Merging and writing.
  std::printf("merging sorted files (%d) (100k/dot)\n", runs);
  std::fflush(stdout);
  auto* index = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * kBookSlots));
  if (index == nullptr) {
    PrintMasked(kAlwaysShown, "Unable to malloc() index block, aborting\n");
    StopSearchAndExit(1);
  }
  for (int i = 0; i < kBookSlots; i++) index[i] = -1;

  BookSortRecord record;
  MergeNextSortEntry(runs, 1, &record);
  book_file = std::fopen(output, "wb+");
  if (book_file == nullptr) {
    std::printf("ERROR.  unable to create book file %s\n", output);
    while (MergeNextSortEntry(runs, 0, &record)) {
    }
    std::free(index);
    AbandonCreation(runs, output, output_existed);
    return;
  }
  FILE* out = book_file;
  long cluster_offset = kBookClusterStart;
  long write_position = kBookClusterStart + 4;
  int slot = BookSlot(SortKey(record));
  index[slot] = static_cast<int32_t>(cluster_offset);
  std::fseek(out, write_position, SEEK_SET);

  int read = 1, cluster_size = 0, longest = 0, unique = 0;
  int discarded_min_play = 0, discarded_win_lose = 0;
  bool write_failed = false;
  BookSortRecord current = record;
  int occurrences = 1, wins = 0, losses = 0;
  uint32_t status_played =
      uint32_t{current.status} << 24 | (start_book_mode ? (current.side_play & 0x7f) : 0);
  CountResult(current, &wins, &losses);
  run_written = 0;
  for (;;) {
    const int more = MergeNextSortEntry(runs, 0, &record);
    if (more) {
      read++;
      ShowProgress(read, &run_written);
      if (SortKey(record) == SortKey(current)) {
        status_played |= uint32_t{record.status} << 24;
        if (start_book_mode) status_played |= record.side_play & 0x7f;
        occurrences++;
        CountResult(record, &wins, &losses);
        continue;
      }
    }
    // The current key is complete.
    if (occurrences < min_play) {
      discarded_min_play++;
    } else if (losses * ratio > wins) {
      discarded_win_lose++;
    } else {
      // The played count stops where it would reach the status byte.
      if (!start_book_mode) status_played += std::min(occurrences, 0xffffff);
      BookRecord entry{current.key_low, current.key_high, status_played, 0.0f, kNoCapScore};
      if (WriteBookEntries(out, 1, &entry) != 1) write_failed = true;
      write_position += kBookRecordBytes;
      unique++;
      cluster_size++;
      longest = std::max(longest, cluster_size);
    }
    if (!more || BookSlot(SortKey(record)) != slot) {
      std::fseek(out, cluster_offset, SEEK_SET);
      if (!WriteWord(out, static_cast<uint32_t>(cluster_size))) write_failed = true;
      if (more) {
        slot = BookSlot(SortKey(record));
        cluster_offset = write_position;
        index[slot] = static_cast<int32_t>(cluster_offset);
        write_position += 4;
        cluster_size = 0;
      }
      std::fseek(out, write_position, SEEK_SET);
    }
    if (!more) break;
    current = record;
    occurrences = 1;
    wins = losses = 0;
    status_played =
        uint32_t{current.status} << 24 | (start_book_mode ? (current.side_play & 0x7f) : 0);
    CountResult(current, &wins, &losses);
  }

  std::fseek(out, 0, SEEK_SET);
  static unsigned char index_bytes[4 * kBookSlots];
  for (int i = 0; i < kBookSlots; i++)
    std::memcpy(index_bytes + 4 * i, PackLittleEndian32(static_cast<uint32_t>(index[i])), 4);
  if (std::fwrite(index_bytes, 1, sizeof index_bytes, out) != sizeof index_bytes)
    write_failed = true;
  std::fseek(out, 0, SEEK_END);
  if (!WriteWord(out, static_cast<uint32_t>(VersionWord()))) write_failed = true;
  if (std::fflush(out) != 0) write_failed = true;
  std::free(index);
  if (write_failed) {
    // A book with lost records is no book: the half-written file goes.
    PrintMasked(kAlwaysShown, "ERROR!  write failed, disk probably full.\n");
    AbandonCreation(runs, output, false);
    return;
  }
  RemoveSortRuns(runs);

  PrintMasked(kAlwaysShown, "\n\nparsed %d moves (%d games).\n", parsed, games);
  PrintMasked(kAlwaysShown, "found %d errors during parsing.\n", errors);
  PrintMasked(kAlwaysShown, "discarded %d moves (maxply=%d).\n", discarded_ply, max_ply);
  PrintMasked(kAlwaysShown, "discarded %d moves (minplayed=%d).\n", discarded_min_play, min_play);
  PrintMasked(kAlwaysShown, "discarded %d moves (win/lose=%.1f%%).\n", discarded_win_lose,
              win_lose);
  PrintMasked(kAlwaysShown, "book contains %d unique positions.\n", unique);
  PrintMasked(kAlwaysShown, "deepest book line was %d plies.\n", deepest);
  PrintMasked(kAlwaysShown, "longest cluster of moves was %d.\n", longest);
  PrintMasked(kAlwaysShown, "time used:  %s elapsed.\n",
              FormatClockPadded(static_cast<int>(GetTimeCentiseconds() - start_time)));

  start_fen[0] = '\0';
  SetInitialPosition(&block->ply_state[0]);
}
