// Book creation from PGN games. Every move up to maxply plies becomes a
// 10-byte sort record; the records are sorted in memory in runs written to a
// private directory beside the output, and the runs are merged into the book
// one cluster at a time, so the book is never held in memory whole. The book
// is written to a new file that replaces the output only once it is complete,
// so a creation that fails leaves the earlier book as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "driver/pgn.h"
#include "evaluation/terms.h"
#include "platform/platform.h"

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

// The directory of the sort runs: a private one while a creation runs, the
// working directory otherwise.
char run_directory[kFileNameSize];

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
  if (run_directory[0])
    std::snprintf(name, size, "%s/sort.%d", run_directory, run);
  else
    std::snprintf(name, size, "sort.%d", run);
}

void RemoveSortRuns(int run_count) {
  for (int run = 1; run <= run_count; run++) {
    char name[kFileNameSize + 16];
    SortRunName(name, sizeof name, run);
    std::remove(name);
  }
}

// Fills the run's buffer with its next records; 0 after a read error.
int FillMergeBuffer(MergeRun& run) {
  static unsigned char bytes[kMergeBufferRecords * kSortRecordBytes];
  size_t got = std::fread(bytes, kSortRecordBytes, kMergeBufferRecords, run.file);
  for (size_t i = 0; i < got; i++) UnpackSortRecord(bytes + i * kSortRecordBytes, run.buffer[i]);
  run.left = static_cast<int>(got);
  run.next = 0;
  return std::ferror(run.file) ? 0 : 1;
}

void CloseMergeRuns() {
  for (int i = 0; i < merge_run_count; i++) {
    if (merge_runs[i].file) std::fclose(merge_runs[i].file);
    std::free(merge_runs[i].buffer);
  }
  std::free(merge_runs);
  merge_runs = nullptr;
  merge_run_count = 0;
}

// Opens the runs 1..run_count and fills their buffers. 0 (reported, nothing
// left open) when one cannot be opened, read or given its buffer.
int StartMerge(int run_count) {
  CloseMergeRuns();
  merge_runs = static_cast<MergeRun*>(std::calloc(run_count > 0 ? run_count : 1, sizeof(MergeRun)));
  if (merge_runs == nullptr) {
    std::printf("out of memory.  aborting. \n");
    return 0;
  }
  merge_run_count = run_count;
  for (int i = 0; i < run_count; i++) {
    char name[kFileNameSize + 16];
    SortRunName(name, sizeof name, i + 1);
    MergeRun& run = merge_runs[i];
    run.file = std::fopen(name, "rb");
    if (run.file == nullptr) {
      std::printf("unable to open sort.%d file, may be too many files open.\n", i + 1);
      CloseMergeRuns();
      return 0;
    }
    run.buffer =
        static_cast<BookSortRecord*>(std::malloc(kMergeBufferRecords * sizeof(BookSortRecord)));
    if (run.buffer == nullptr) {
      std::printf("out of memory.  aborting. \n");
      CloseMergeRuns();
      return 0;
    }
    if (!FillMergeBuffer(run)) {
      PrintMasked(kAlwaysShown, "ERROR!  unable to read sort.%d.\n", i + 1);
      CloseMergeRuns();
      return 0;
    }
  }
  return 1;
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

// ---------------------------------------------------------------------------
// One creation: its settings, what it holds open, and its counts.

struct CreationSettings {
  char output[kFileNameSize];
  const char* pgn_name;
  bool start_book;  // the played field holds the play percentage
  int max_ply, min_play;
  double win_lose;  // percentage
  double ratio;     // win_lose / 100
};

struct ParseTotals {
  int games = 0, parsed = 0, errors = 0, discarded_ply = 0, deepest = 0, set_up_games = 0;
};

struct MergeTotals {
  int unique = 0, longest = 0, discarded_min_play = 0, discarded_win_lose = 0;
};

// What a creation holds; whatever is still held when it ends is given back,
// so every way out leaves no run, no new file and the game as it was.
struct Creation {
  SearchBlock* block = nullptr;
  FILE* pgn = nullptr;
  BookSortRecord* buffer = nullptr;
  int buffered = 0;
  int runs = 0;
  int run_written = 0;  // a run was written since the last progress mark
  bool have_run_directory = false;
  FILE* out = nullptr;
  char out_name[kFileNameSize + 16] = "";  // the new book until it replaces the output
  bool done = false;                       // the output was replaced
  // The game position, which the parse overwrites.
  Position position;
  PlyState state;
  int side = 1;

  explicit Creation(SearchBlock* root) : block(root) {
    position = root->pos;
    state = root->ply_state[0];
    side = game.wtm;
    pgn_set_up_fen = 0;
  }
  ~Creation() {
    pgn_set_up_fen = 1;
    if (pgn && pgn != stdin) std::fclose(pgn);
    std::free(buffer);
    CloseMergeRuns();
    if (out) std::fclose(out);
    if (out_name[0]) std::remove(out_name);
    RemoveSortRuns(runs);
    if (have_run_directory) PlatformRemoveDirectory(run_directory);
    run_directory[0] = '\0';
    if (!done) {
      block->pos = position;
      block->ply_state[0] = state;
      game.wtm = side;
    }
  }
};

// The arguments; 0 after the usage text or a number out of range.
int ReadCreationSettings(int count, char** words, CreationSettings* settings) {
  if (count < 4) {
    PrintMasked(kAlwaysShown, "usage:  <binfile> create <pgn-filename> ");
    PrintMasked(kAlwaysShown, "maxply [minplay] [win/lose %%]\n");
    return 0;
  }
  std::snprintf(settings->output, sizeof settings->output, "%s%s", words[0],
                std::strstr(words[0], ".bin") ? "" : ".bin");
  settings->pgn_name = words[2];
  settings->start_book = std::strstr(settings->output, "book.bin") == nullptr;
  // Plies of a game and counts of games as far as an int holds them; the
  // win/lose share is a percentage.
  settings->min_play = 0;
  settings->win_lose = 0.0;
  if (!IntegerArgument(words[3], "create maxply", 0, INT32_MAX, &settings->max_ply) ||
      (count > 4 &&
       !IntegerArgument(words[4], "create minplay", 0, INT32_MAX, &settings->min_play)) ||
      (count > 5 && !DecimalArgument(words[5], "create win/lose", 0.0, 100.0, &settings->win_lose)))
    return 0;
  settings->ratio = settings->win_lose / 100.0;
  return 1;
}

// ---------------------------------------------------------------------------
// Parsing.

// What the tags of the game being read say.
struct GameTags {
  int result = kUnknownResult;
  bool set_up = false;  // the game starts from a position of its own
};

// The name of a tag line ("[Name "value"]") and its value.
void SplitTag(const char* line, char* name, int name_size, char* value, int value_size) {
  const char* at = std::strchr(line, '[');
  at = at ? at + 1 : line;
  while (*at == ' ' || *at == '\t') at++;
  int n = 0;
  while (*at && *at != ' ' && *at != '\t' && *at != '"' && n < name_size - 1) name[n++] = *at++;
  name[n] = '\0';
  value[0] = '\0';
  const char* open = std::strchr(line, '"');
  const char* close = open ? std::strchr(open + 1, '"') : nullptr;
  if (close) {
    int length = std::min(static_cast<int>(close - open - 1), value_size - 1);
    std::memcpy(value, open + 1, length);
    value[length] = '\0';
  }
}

void ReadGameTag(const char* line, GameTags* game, ParseTotals* totals) {
  if (std::strstr(line, "Site")) {
    totals->games++;
    game->result = kUnknownResult;
  }
  if (std::strstr(line, "esult")) {
    if (std::strstr(line, "1-0"))
      game->result = kBookWhiteWon;
    else if (std::strstr(line, "0-1"))
      game->result = kBookBlackWon;
    else if (std::strstr(line, "1/2-1/2"))
      game->result = kBookDrawn;
    else if (std::strstr(line, "*"))
      game->result = kUnknownResult;
  }
  // A game given from a position of its own (a FEN tag, or SetUp "1") is
  // left out: its moves do not belong to the book of the initial position.
  char name[32], value[kPgnTagSize];
  SplitTag(line, name, sizeof name, value, sizeof value);
  if (std::strcmp(name, "Event") == 0) game->set_up = false;
  if (std::strcmp(name, "FEN") == 0) game->set_up = true;
  if (std::strcmp(name, "SetUp") == 0 && std::strcmp(value, "0") != 0) game->set_up = true;
}

// The next item; the end of the file is reported.
int NextItem(FILE* pgn) {
  int item = ReadPgnItem(pgn, 0);
  if (item == kPgnEnd) PrintMasked(kAlwaysShown, "end-of-file reached\n");
  return item;
}

// Sets the block to the initial position at ply 2, whatever start position
// the game in progress has.
void SetStandardStart(SearchBlock* block) {
  char kept[sizeof game.start_fen];
  std::memcpy(kept, game.start_fen, sizeof kept);
  game.start_fen[0] = '\0';
  SetInitialPosition(&block->ply_state[2]);
  std::memcpy(game.start_fen, kept, sizeof kept);
  block->ply_state[1] = block->ply_state[2];
}

// Adds one record to the sort buffer and writes a run when the buffer is
// full. 0 when the run could not be written.
int StoreSortRecord(Creation* c, uint64_t key, int status, int side_play) {
  BookSortRecord& r = c->buffer[c->buffered++];
  r.key_low = static_cast<uint32_t>(key);
  r.key_high = static_cast<uint32_t>(key >> 32);
  r.status = static_cast<uint8_t>(status);
  r.side_play = static_cast<uint8_t>(side_play);
  if (c->buffered < kSortRunRecords) return 1;
  if (!WriteSortRun(c->buffer, c->buffered, ++c->runs)) return 0;
  c->buffered = 0;
  c->run_written = 1;
  return 1;
}

// How the moves of a game ended.
enum class GameEnd { kNextItem, kEndWord, kFailed };

// Skips the moves of a game that is left out; returns the item after them.
int SkipGameMoves(FILE* pgn, GameEnd* end) {
  int item = kPgnMove;
  while (item == kPgnMove) {
    if (std::strcmp(input_line, "end") == 0) {
      *end = GameEnd::kEndWord;
      return item;
    }
    item = ReadPgnItem(pgn, 0);
  }
  return item;
}

// Makes the moves of one game from the initial position at ply 2 and stores
// each up to maxply; returns the item after the game.
int ParseGameMoves(Creation* c, const CreationSettings& settings, const GameTags& game,
                   ParseTotals* totals, GameEnd* end) {
  SearchBlock* block = c->block;
  SetStandardStart(block);
  int plies = 0, side = 1, move_number = 1;
  int item = kPgnMove;
  for (;;) {
    char token[kInputLineSize];
    CopyText(token, sizeof token, input_line);
    if (std::strcmp(token, "end") == 0) {
      *end = GameEnd::kEndWord;
      return item;
    }
    int marks = 0;
    if (char* mark = std::strpbrk(token, "?!")) {
      marks = ParseAnnotationMarks(mark);
      *mark = '\0';
    }
    if (!std::strchr(token, '$') && !std::strchr(token, '*')) {
      int move = plies < settings.max_ply ? ParsePgnMove(block, token, 2, side) : 0;
      if (move > 0) {
        totals->parsed++;
        plies++;
        totals->deepest = std::max(totals->deepest, plies);
        const uint64_t before = block->pos.hash_key;
        ApplyMove(block, 2, move, side);
        PlyState& after = block->ply_state[3];
        if (after.castle_white < 0) after.castle_white = 0;
        if (after.castle_black < 0) after.castle_black = 0;
        block->ply_state[2] = after;
        const uint64_t key = BookKey(before, block->pos.hash_key, side);
        const int play = std::clamp(pgn_play_percent, 0, 127);
        if (!StoreSortRecord(c, key, marks | game.result, 128 * side + play)) {
          *end = GameEnd::kFailed;
          return item;
        }
        ShowProgress(totals->parsed, &c->run_written);
        if (!side) move_number++;
        side = !side;
      } else if (std::strspn(token, "0123456789/-.*") == std::strlen(token)) {
        // A move number or a result.
      } else if (plies >= settings.max_ply) {
        totals->discarded_ply++;
      } else {
        totals->errors++;
        PrintMasked(kAlwaysShown, "ERROR!  move %d: %s is illegal (line %d)\n", move_number, token,
                    ReadPgnItem(c->pgn, -2));
        PrintBoardDiagram(stdout, &block->pos);
        // The rest of the game is skipped up to the next tag.
        item = ReadPgnItem(c->pgn, -1);
        while (item == kPgnMove) item = ReadPgnItem(c->pgn, 0);
        return item;
      }
    }
    item = ReadPgnItem(c->pgn, 0);
    if (item != kPgnMove) return item;
  }
}

// Reads every game of the PGN file into sort runs. 0 when a run could not
// be written.
int ParseGames(Creation* c, const CreationSettings& settings, ParseTotals* totals) {
  int item;
  do item = NextItem(c->pgn);
  while (item == kPgnMove);

  GameTags game;
  while (item != kPgnEnd) {
    if (std::strcmp(input_line, "end") == 0) break;
    if (item == kPgnTag) {
      ReadGameTag(input_line, &game, totals);
      item = NextItem(c->pgn);
      continue;
    }
    GameEnd end = GameEnd::kNextItem;
    if (game.set_up) {
      totals->set_up_games++;
      item = SkipGameMoves(c->pgn, &end);
    } else {
      item = ParseGameMoves(c, settings, game, totals, &end);
    }
    game.set_up = false;
    if (end == GameEnd::kFailed) return 0;
    if (end == GameEnd::kEndWord) break;
    if (item == kPgnEnd) PrintMasked(kAlwaysShown, "end-of-file reached\n");
  }
  if (c->pgn != stdin) std::fclose(c->pgn);
  c->pgn = nullptr;
  if (c->buffered > 0 && !WriteSortRun(c->buffer, c->buffered, ++c->runs)) return 0;
  std::free(c->buffer);
  c->buffer = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------
// Merging and writing.

// The records of one book key as the merge collects them.
struct KeyTotals {
  BookSortRecord record;  // the first of them
  int occurrences;
  int wins, losses;  // of the side that made the move
  uint32_t status_played;
};

// Wins and losses of the mover that one record adds: a White win (or an
// unknown result) is a win when White moved, a Black win when Black moved.
void CountResult(const BookSortRecord& r, KeyTotals* key) {
  bool white_moved = (r.side_play & 0x80) != 0;
  if (r.status & kBookWhiteWon) ++*(white_moved ? &key->wins : &key->losses);
  if (r.status & kBookBlackWon) ++*(white_moved ? &key->losses : &key->wins);
}

void StartKey(const BookSortRecord& r, bool start_book, KeyTotals* key) {
  key->record = r;
  key->occurrences = 1;
  key->wins = key->losses = 0;
  key->status_played = uint32_t{r.status} << 24 | (start_book ? (r.side_play & 0x7f) : 0);
  CountResult(r, key);
}

void AddToKey(const BookSortRecord& r, bool start_book, KeyTotals* key) {
  key->status_played |= uint32_t{r.status} << 24;
  if (start_book) key->status_played |= r.side_play & 0x7f;
  key->occurrences++;
  CountResult(r, key);
}

// The book file as the merge writes it: the index kept in memory, the
// cluster being written, and whether any write failed.
struct BookWriter {
  FILE* out;
  int32_t* index;
  int slot;
  long cluster_offset;  // where the cluster's count goes
  long write_position;  // where its next record goes
  int cluster_size;
  bool failed;
};

void StartCluster(BookWriter* w, int slot, long offset) {
  w->slot = slot;
  w->cluster_offset = offset;
  w->index[slot] = static_cast<int32_t>(offset);
  w->write_position = offset + 4;
  w->cluster_size = 0;
}

// Writes the record of a complete key unless minplay or win/lose leave it
// out.
void FinishKey(const KeyTotals& key, const CreationSettings& settings, BookWriter* w,
               MergeTotals* totals) {
  if (key.occurrences < settings.min_play) {
    totals->discarded_min_play++;
    return;
  }
  if (key.losses * settings.ratio > key.wins) {
    totals->discarded_win_lose++;
    return;
  }
  uint32_t status_played = key.status_played;
  // The played count stops where it would reach the status byte.
  if (!settings.start_book) status_played += std::min(key.occurrences, 0xffffff);
  BookRecord entry{key.record.key_low, key.record.key_high, status_played, 0.0f, kNoCapScore};
  if (WriteBookEntries(w->out, 1, &entry) != 1) w->failed = true;
  w->write_position += kBookRecordBytes;
  totals->unique++;
  w->cluster_size++;
  totals->longest = std::max(totals->longest, w->cluster_size);
}

// Writes the count of the cluster at its start and goes back to its end.
void CloseCluster(BookWriter* w) {
  std::fseek(w->out, w->cluster_offset, SEEK_SET);
  if (!WriteWord(w->out, static_cast<uint32_t>(w->cluster_size))) w->failed = true;
  std::fseek(w->out, w->write_position, SEEK_SET);
}

void WriteIndexAndVersion(BookWriter* w) {
  static unsigned char index_bytes[4 * kBookSlots];
  for (int i = 0; i < kBookSlots; i++)
    std::memcpy(index_bytes + 4 * i, PackLittleEndian32(static_cast<uint32_t>(w->index[i])), 4);
  std::fseek(w->out, 0, SEEK_SET);
  if (std::fwrite(index_bytes, 1, sizeof index_bytes, w->out) != sizeof index_bytes)
    w->failed = true;
  std::fseek(w->out, 0, SEEK_END);
  if (!WriteWord(w->out, static_cast<uint32_t>(VersionWord()))) w->failed = true;
}

// Merges the runs into the book file: one record per key, cluster by
// cluster in slot order, then the index and the version word. 0 when the
// book could not be written whole (reported).
int MergeRunsIntoBook(Creation* c, const CreationSettings& settings, MergeTotals* totals) {
  std::printf("merging sorted files (%d) (100k/dot)\n", c->runs);
  std::fflush(stdout);
  auto* index = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * kBookSlots));
  if (index == nullptr) {
    PrintMasked(kAlwaysShown, "Unable to malloc() index block, aborting\n");
    return 0;
  }
  for (int i = 0; i < kBookSlots; i++) index[i] = -1;

  BookSortRecord record;
  int more = MergeNextSortEntry(c->runs, 1, &record);
  BookWriter w{c->out, index, 0, 0, 0, 0, false};
  StartCluster(&w, BookSlot(SortKey(record)), kBookClusterStart);
  std::fseek(w.out, w.write_position, SEEK_SET);
  KeyTotals key;
  StartKey(record, settings.start_book, &key);
  int read = 1;
  c->run_written = 0;
  while (more > 0) {
    more = MergeNextSortEntry(c->runs, 0, &record);
    if (more < 0) break;
    if (more) {
      read++;
      ShowProgress(read, &c->run_written);
      if (SortKey(record) == SortKey(key.record)) {
        AddToKey(record, settings.start_book, &key);
        continue;
      }
    }
    FinishKey(key, settings, &w, totals);
    if (!more || BookSlot(SortKey(record)) != w.slot) {
      CloseCluster(&w);
      if (more) StartCluster(&w, BookSlot(SortKey(record)), w.write_position);
      std::fseek(w.out, w.write_position, SEEK_SET);
    }
    if (more) StartKey(record, settings.start_book, &key);
  }
  if (more == 0) WriteIndexAndVersion(&w);
  std::free(index);
  if (more < 0) return 0;
  if (w.failed || !PlatformSyncStream(c->out)) {
    PrintMasked(kAlwaysShown, "ERROR!  write failed, disk probably full.\n");
    return 0;
  }
  return 1;
}

void PrintCreationStatistics(const CreationSettings& settings, const ParseTotals& parse,
                             const MergeTotals& merge, unsigned int start_time) {
  PrintMasked(kAlwaysShown, "\n\nparsed %d moves (%d games).\n", parse.parsed, parse.games);
  PrintMasked(kAlwaysShown, "found %d errors during parsing.\n", parse.errors);
  if (parse.set_up_games)
    PrintMasked(kAlwaysShown, "skipped %d games starting from a set-up position (FEN).\n",
                parse.set_up_games);
  PrintMasked(kAlwaysShown, "discarded %d moves (maxply=%d).\n", parse.discarded_ply,
              settings.max_ply);
  PrintMasked(kAlwaysShown, "discarded %d moves (minplayed=%d).\n", merge.discarded_min_play,
              settings.min_play);
  PrintMasked(kAlwaysShown, "discarded %d moves (win/lose=%.1f%%).\n", merge.discarded_win_lose,
              settings.win_lose);
  PrintMasked(kAlwaysShown, "book contains %d unique positions.\n", merge.unique);
  PrintMasked(kAlwaysShown, "deepest book line was %d plies.\n", parse.deepest);
  PrintMasked(kAlwaysShown, "longest cluster of moves was %d.\n", merge.longest);
  PrintMasked(kAlwaysShown, "time used:  %s elapsed.\n",
              FormatClockPadded(static_cast<int>(GetTimeCentiseconds() - start_time)));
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
  char name[kFileNameSize + 16];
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
  if (start && !StartMerge(run_count)) {
    *record = BookSortRecord{};
    return -1;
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
    CloseMergeRuns();
    *record = BookSortRecord{};
    return 0;
  }
  MergeRun& run = merge_runs[best];
  *record = run.buffer[run.next++];
  if (--run.left == 0 && !FillMergeBuffer(run)) {
    PrintMasked(kAlwaysShown, "ERROR!  unable to read sort.%d.\n", best + 1);
    CloseMergeRuns();
    return -1;
  }
  return 1;
}

void CreateBookFromPgn(SearchBlock* block, int count, char** words) {
  CreationSettings settings;
  if (!ReadCreationSettings(count, words, &settings)) return;
  PlatformFileSizeGuard file_size_guard;
  Creation c(block);

  // The PGN file, a private directory for the runs and the new book file.
  c.pgn = std::fopen(settings.pgn_name, "rb");
  if (c.pgn == nullptr) {
    std::printf("file %s does not exist.\n", settings.pgn_name);
    return;
  }
  ReadPgnItem(nullptr, 0);
  c.out = PlatformCreateFileBeside(settings.output, c.out_name, sizeof c.out_name);
  if (c.out == nullptr) {
    c.out_name[0] = '\0';
    std::printf("ERROR.  unable to create book file %s\n", settings.output);
    return;
  }
  c.have_run_directory =
      PlatformCreateDirectoryBeside(settings.output, run_directory, sizeof run_directory);
  if (!c.have_run_directory) {
    run_directory[0] = '\0';
    std::printf("ERROR.  unable to open sort output file\n");
    return;
  }
  c.buffer = static_cast<BookSortRecord*>(std::malloc(sizeof(BookSortRecord) * kSortRunRecords));
  if (c.buffer == nullptr) {
    PrintMasked(kAlwaysShown, "Unable to malloc() sort buffer, aborting\n");
    return;
  }

  std::printf("parsing pgn move file (100k moves/dot)\n");
  std::fflush(stdout);
  const unsigned int start_time = GetTimeCentiseconds();
  ParseTotals parse;
  if (!ParseGames(&c, settings, &parse)) return;
  std::printf("S  <done>\n");
  if (parse.parsed == 0) {
    PrintMasked(kAlwaysShown, "ERROR - empty input PGN file\n");
    return;
  }

  MergeTotals merge;
  if (!MergeRunsIntoBook(&c, settings, &merge)) return;
  const bool closed = std::fclose(c.out) == 0;
  c.out = nullptr;
  if (!closed) {
    PrintMasked(kAlwaysShown, "ERROR!  write failed, disk probably full.\n");
    return;
  }
  if (!PlatformReplaceFile(c.out_name, settings.output)) {
    PrintMasked(kAlwaysShown, "ERROR.  unable to replace book file %s\n", settings.output);
    return;
  }
  c.out_name[0] = '\0';
  c.done = true;
  // The books of the book directory are read again, as at start-up: the
  // new file may be one of them.
  ReopenBookFiles();

  PrintCreationStatistics(settings, parse, merge, start_time);
  game.start_fen[0] = '\0';
  SetInitialPosition(&block->ply_state[0]);
}
