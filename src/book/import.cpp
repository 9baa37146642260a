// The "import" command: reads a position-learning text file, a book-learning
// file in the form of book.lrn, or a file of CAP scores into the engine's own
// book and learning files. Every line of these files is data: it is parsed
// here and never run as a command.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "book/learning.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "evaluation/pawn_internal.h"
#include "evaluation/terms.h"
#include "platform/platform.h"

namespace {

constexpr int kLineSize = 512;  // a line of an import file holds at most 511 characters

// Word buffers of the importers' own line splits, apart from `args`, which
// holds the import command's arguments while they run.
constexpr int kImportWords = 32;
char word_storage[kImportWords][kArgumentSize];
char* words[kImportWords];

int SplitImportLine(const char* text, const char* delimiters) {
  for (int i = 0; i < kImportWords; i++) words[i] = word_storage[i];
  return SplitIntoArguments(text, words, delimiters, kImportWords);
}

// A tag line names a player: its quoted text becomes the White or the Black
// player's name, by the tag name in front of the quote.
void ReadPlayerTag(const char* line) {
  const char* open = std::strchr(line, '"');
  if (std::strchr(line, '[') == nullptr || open == nullptr) return;
  const char* close = std::strchr(open + 1, '"');
  if (close == nullptr) return;
  char name[kPgnTagSize];
  size_t length = static_cast<size_t>(close - open - 1);
  if (length > sizeof name - 1) length = sizeof name - 1;
  std::memcpy(name, open + 1, length);
  name[length] = '\0';
  char tag[kLineSize];
  size_t tag_length = static_cast<size_t>(open - line);
  std::memcpy(tag, line, tag_length);
  tag[tag_length] = '\0';
  if (std::strstr(tag, "White"))
    CopyText(pgn_white, kPgnTagSize, name);
  else if (std::strstr(tag, "Black"))
    CopyText(pgn_black, kPgnTagSize, name);
}

// Whether name is the same file as the open stream.
bool IsSameFile(const char* name, FILE* stream) {
  if (stream == nullptr) return false;
  struct stat named, open;
  if (stat(name, &named) != 0 || fstat(fileno(stream), &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

int IsClear(int count, char** arguments) {
  return count > 1 && std::strcmp(arguments[1], "clear") == 0;
}

}  // namespace

void ImportLearningFile(SearchBlock* block, int count, char** arguments) {
  shared->display_mask &= kAlwaysShown & ~kGeneralClass;
  const char* name = arguments[0];
  // A learning file the engine appends to would feed itself while it is read.
  if (std::strcmp(name, "book.lrn") == 0 || std::strcmp(name, "position.lrn") == 0 ||
      IsSameFile(name, book_learn_file) || IsSameFile(name, position_learn_file)) {
    PrintMasked(kAlwaysShown, "ERROR  you must not import either book.lrn or position.lrn\n");
    PrintMasked(kAlwaysShown, "       if you really want to do this, first rename them to\n");
    PrintMasked(kAlwaysShown, "       another filename and import those files.\n");
    return;
  }
  FILE* file = std::fopen(name, "r");
  if (file == nullptr) {
    PrintMasked(kAlwaysShown, "unable to open %s for input\n", name);
    return;
  }
  char first[kLineSize] = "";
  if (std::fscanf(file, "%511s", first) != 1) first[0] = '\0';
  std::fclose(file);
  if (std::strstr(first, "[White")) {
    // Book learning replays its lines aside and leaves the game as it was.
    ImportBookLearning(block, count, arguments);
    return;
  }
  if (std::strcmp(first, "position") == 0)
    ImportPositionLearning(block, count, arguments);
  else
    ImportCapScores(block, count, arguments);
  SetInitialPosition(&block->ply_state[0]);
}

// ---------------------------------------------------------------------------
// Position learning text: a header line "position", then per position three
// tag lines, a "setboard" line and a "{value move draft}" line.

void ImportPositionLearning(SearchBlock* block, int count, char** arguments) {
  FILE* file = std::fopen(arguments[0], "r");
  if (file == nullptr) return;
  char line[kLineSize];
  if (std::fgets(line, sizeof line, file) == nullptr) {
    std::fclose(file);
    return;
  }
  if (IsClear(count, arguments)) {
    char path[kFileNameSize];
    if (position_file) std::fclose(position_file);
    position_file = nullptr;
    if (position_learn_file) std::fclose(position_learn_file);
    position_learn_file = nullptr;
    FILE* text = BuildFileName(path, sizeof path, book_path, "position.lrn") ? std::fopen(path, "w")
                                                                             : nullptr;
    if (text) {
      std::fprintf(text, "position\n");
      std::fclose(text);
      position_learn_file = std::fopen(path, "a");
    }
    if (position_learn_file == nullptr) {
      std::printf("unable to open position learning file [%s/position.lrn].\n", book_path);
      std::fclose(file);
      return;
    }
    if (BuildFileName(path, sizeof path, book_path, "position.bin"))
      position_file = std::fopen(path, "wb+");
    if (position_file == nullptr) {
      std::printf("unable to open position learning file [%s/position.bin].\n", book_path);
      std::fclose(file);
      return;
    }
    const unsigned char empty[8] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    std::fwrite(empty, 1, sizeof empty, position_file);
    std::fflush(position_file);
  }

  int added = 0;
  int line_number = 1;
  for (;;) {
    int tags = 0;
    for (; tags < 3 && std::fgets(line, sizeof line, file); tags++) ReadPlayerTag(line);
    line_number += tags;
    if (tags < 3 || std::fgets(line, sizeof line, file) == nullptr) break;
    const int position_line = ++line_number;
    int n = SplitImportLine(line, " \t;\n\r");
    bool usable = n > 0 && std::strcmp(words[0], "setboard") == 0;
    if (!usable)
      PrintMasked(kAlwaysShown, "ERROR.  missing setboard command in file.\n");
    else
      usable = ParseFenPosition(&block->ply_state[0], n - 1, words + 1, 0) != 0;
    if (std::fgets(line, sizeof line, file) == nullptr) break;
    line_number++;
    // An entry whose position cannot be set up is not stored under another.
    if (!usable) {
      PrintMasked(kAlwaysShown, "position at line %d skipped.\n", position_line);
      continue;
    }
    SplitImportLine(line[0] ? line + 1 : line, " \t,;{}\n\r");
    int value = std::atoi(words[0]);
    Move move = static_cast<Move>(std::atoi(words[1]));
    int draft = std::atoi(words[2]);
    WriteLearnedPosition(game.wtm, value, draft, move);
    added++;
  }
  std::fclose(file);
  PrintMasked(kGeneralClass, "added %d new positions to position.bin\n", added);
  PrintMasked(kGeneralClass, "      %d total positions in position.bin\n", LearnedPositionCount());
  if (position_file) std::fflush(position_file);
  if (position_learn_file) std::fflush(position_learn_file);
}

// ---------------------------------------------------------------------------
// Book learning text in the form of book.lrn: three tag lines, the moves of
// the line, then "{learn depth rating-difference}".

int ReadPgnMoveFromStream(SearchBlock* block, FILE* stream, int side) {
  char word[kLineSize];
  if (std::fscanf(stream, "%511s", word) != 1) return -1;
  const char* text = word;
  bool castling = std::strcmp(word, "0-0") == 0 || std::strcmp(word, "0-0-0") == 0;
  if (!castling) text += std::strspn(word, "0123456789.");
  if (!castling && !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  if (std::strcmp(text, "exit") == 0) return -1;
  return static_cast<int>(ParseMoveText(block, text, 0, side, 1, 0));
}

namespace {

// 1 when book.bin is open for writing; otherwise says so, and that `what`
// cannot be done.
bool BookReadyForWriting(const char* what) {
  if (book_file == nullptr) {
    PrintMasked(kAlwaysShown, "ERROR.  book.bin is not open, %s.\n", what);
    return false;
  }
  if (!PlatformStreamWritable(book_file)) {
    PrintMasked(kAlwaysShown, "ERROR.  book.bin is open for reading only, %s.\n", what);
    return false;
  }
  return true;
}

// Runs edit on every cluster of book.bin and writes each back in place.
void EditEveryBookCluster(void (*edit)(BookRecord* records, int count)) {
  if (book_file == nullptr) return;
  static unsigned char index[kBookSlots * 4];
  std::fseek(book_file, 0, SEEK_SET);
  size_t slots = std::fread(index, 4, kBookSlots, book_file);
  for (size_t slot = 0; slot < slots; slot++) {
    int32_t start = static_cast<int32_t>(UnpackLittleEndian32(index + 4 * slot));
    if (start <= 0) continue;
    unsigned char word[4];
    if (std::fseek(book_file, start, SEEK_SET) != 0 || std::fread(word, 1, 4, book_file) != 4)
      continue;
    const int32_t size = static_cast<int32_t>(UnpackLittleEndian32(word));
    if (size <= 0 || !CheckBookCluster(book_file, start, size, static_cast<int>(slot))) continue;
    int count = ReadBookEntries(book_file, size, cluster_buffer);
    if (count <= 0) continue;
    edit(cluster_buffer, count);
    std::fseek(book_file, start + 4L, SEEK_SET);
    WriteBookEntries(book_file, count, cluster_buffer);
  }
  std::fflush(book_file);
}

void ForgetLearnValues(BookRecord* records, int count) {
  for (int i = 0; i < count; i++) records[i].learn = 0.0f;
}

void ForgetCapScores(BookRecord* records, int count) {
  for (int i = 0; i < count; i++) records[i].cap = kNoCapScore;
}

// Skips blanks and line feeds; returns the next character, left unread.
int PeekAfterBlanks(FILE* stream) {
  int c;
  do c = std::fgetc(stream);
  while (c == ' ' || c == '\n' || c == '\r' || c == '\t');
  if (c != EOF) std::ungetc(c, stream);
  return c;
}

}  // namespace

namespace {

// What the book-learning import changes while it replays its lines, and
// puts back afterwards.
struct KeptGame {
  FILE* history;
  int move_number, out_of_book, switches, own_rating, other_rating;
  int values[11], depths[11];
  char white[kPgnTagSize], black[kPgnTagSize];

  KeptGame() {
    history = history_file;
    move_number = shared->move_number;
    out_of_book = shared->moves_out_of_book;
    switches = modes.learning;
    own_rating = engine_rating;
    other_rating = opponent_rating;
    std::memcpy(values, learn_values, sizeof values);
    std::memcpy(depths, learn_depths, sizeof depths);
    CopyText(white, sizeof white, pgn_white);
    CopyText(black, sizeof black, pgn_black);
  }
  void Restore() const {
    history_file = history;
    shared->move_number = move_number;
    shared->moves_out_of_book = out_of_book;
    modes.learning = switches;
    engine_rating = own_rating;
    opponent_rating = other_rating;
    std::memcpy(learn_values, values, sizeof values);
    std::memcpy(learn_depths, depths, sizeof depths);
    CopyText(pgn_white, kPgnTagSize, white);
    CopyText(pgn_black, kPgnTagSize, black);
    // The game's position from its own history.
    ReplayGameHistory();
  }
};

// Reads the entries of a book-learning file; each line is replayed in the
// game-history file in use and learned. Returns the entries applied.
int ApplyBookLearningEntries(SearchBlock* block, FILE* file) {
  int entries = 0;
  char line[kLineSize];
  for (;;) {
    if (entries && entries % 10 == 0) {
      std::printf(".");
      std::fflush(stdout);
    }
    if (entries && entries % 600 == 0) std::printf(" (%d)\n", entries);
    SetInitialPosition(&block->ply_state[0]);
    shared->move_number = 0;
    std::fseek(history_file, 0, SEEK_SET);
    for (int i = 0; i < 100; i++) std::fprintf(history_file, "         \n");
    std::fflush(history_file);
    int tags = 0;
    for (; tags < 3 && std::fgets(line, sizeof line, file); tags++) ReadPlayerTag(line);
    if (tags < 3) break;

    // The moves of the line, up to the opening brace of its learned value.
    int side = 1;
    bool ended = false;
    while (PeekAfterBlanks(file) != '{') {
      int move = ReadPgnMoveFromStream(block, file, side);
      if (move < 0) {
        ended = true;
        break;
      }
      if (move == 0) continue;  // a word that is no move of the line
      if (side) shared->move_number++;
      WriteHistoryRecord(shared->move_number, side, FormatMoveText(block, move, 0, side));
      shared->moves_out_of_book = 0;
      ApplyGameMove(block, move, side);
      side = !side;
    }
    if (ended) break;
    std::fgetc(file);  // the brace
    int learn, depth, difference;
    if (std::fscanf(file, "%d %d %d}\n", &learn, &depth, &difference) != 3) break;
    shared->moves_out_of_book = 11;
    for (int i = 1; i <= 10; i++) learn_values[i] = learn;
    opponent_rating = 0;
    engine_rating = difference;
    modes.learning |= 1;
    LearnBook(block, learn, depth, 1, 1);
    entries++;
  }
  return entries;
}

}  // namespace

void ImportBookLearning(SearchBlock* block, int count, char** arguments) {
  FILE* file = std::fopen(arguments[0], "r");
  if (file == nullptr) return;
  if (IsClear(count, arguments)) {
    char path[kFileNameSize];
    if (book_learn_file) std::fclose(book_learn_file);
    book_learn_file = nullptr;
    if (BuildFileName(path, sizeof path, book_path, "book.lrn")) {
      FILE* empty = std::fopen(path, "w");
      if (empty) std::fclose(empty);
      book_learn_file = std::fopen(path, "a");
    }
    if (BookReadyForWriting("its learned values cannot be cleared"))
      EditEveryBookCluster(ForgetLearnValues);
  }
  // The lines are replayed in a game-history file of their own, so that the
  // game in progress keeps its moves, players, ratings and switches.
  FILE* lines = std::tmpfile();
  if (lines == nullptr) {
    PrintMasked(kAlwaysShown, "ERROR.  unable to open a scratch file for the import\n");
    std::fclose(file);
    return;
  }
  const KeptGame kept;
  history_file = lines;
  int entries = ApplyBookLearningEntries(block, file);
  std::fclose(lines);
  std::fclose(file);
  kept.Restore();
  PrintMasked(kAlwaysShown, "\nadded %d learned book lines to book.bin\n", entries);
}

// ---------------------------------------------------------------------------
// CAP scores: one EPD line per position with "ce" (the score for the side to
// move), "pm" or "pv" (the move) and "acd" (the analysis depth).

void ImportCapScores(SearchBlock* block, int count, char** arguments) {
  FILE* file = std::fopen(arguments[0], "r");
  if (file == nullptr) return;
  if (!BookReadyForWriting("no CAP scores can be stored")) {
    std::fclose(file);
    return;
  }
  if (IsClear(count, arguments)) EditEveryBookCluster(ForgetCapScores);
  int lines = 0, updated = 0;
  char line[kLineSize];
  while (std::fgets(line, sizeof line, file)) {
    lines++;
    if (lines % 1000 == 0) {
      std::printf(".");
      std::fflush(stdout);
    }
    if (lines % 60000 == 0) std::printf(" (%d)\n", lines);
    if (char* feed = std::strchr(line, '\n')) *feed = '\0';
    for (char* c = line; *c; c++)
      if (*c == '\r') *c = ' ';

    const char* ce = std::strstr(line, "ce ");
    if (ce == nullptr) {
      PrintMasked(kAlwaysShown, "\nERROR  CAP input line with no ce field\n");
      PrintMasked(kAlwaysShown, "line number %d\n", lines);
      continue;
    }
    int score = std::atoi(ce + 2);

    // The move: the predicted move, else the first move of the line.
    const char* pm = std::strstr(line, "pm");
    const char* pv = pm ? nullptr : std::strstr(line, "pv");
    if (pm == nullptr && pv == nullptr) {
      PrintMasked(kAlwaysShown, "\nERROR  CAP input line with neither pm nor pv field\n");
      PrintMasked(kAlwaysShown, "line number %d\n", lines);
      continue;
    }
    const char* text = (pm ? pm : pv) + 2;
    while (*text == ' ') text++;
    size_t length = std::strcspn(text, pm ? ";" : "; ");
    if (text[length] == '\0') {
      PrintMasked(kAlwaysShown, pm ? "\nERROR  CAP input line with partial pm field\n"
                                   : "\nERROR  CAP input line with partial pv field\n");
      PrintMasked(kAlwaysShown, "line number %d\n", lines);
      continue;
    }
    if (length == 0) continue;
    char move_text[kLineSize];
    std::memcpy(move_text, text, length);
    move_text[length] = '\0';

    char* acd = std::strstr(line, "acd ");
    if (acd == nullptr) {
      PrintMasked(kAlwaysShown, "\nERROR  CAP input line with no acd field\n");
      PrintMasked(kAlwaysShown, "line number %d\n", lines);
      continue;
    }
    *acd = '\0';
    int n = SplitImportLine(line, " \t;");
    ParseFenPosition(&block->ply_state[0], n, words, 0);
    int side = game.wtm;
    Move move = ParseMoveText(block, static_cast<const char*>(move_text), 0, side, 1, 0);
    if (move == 0) {
      PrintMasked(kAlwaysShown, "\nERROR  bad move in CAP input file\n");
      PrintMasked(kAlwaysShown, "line number %d  pm=/%s/  wtm=%d\n", lines, move_text, side);
      PrintBoardDiagram(stdout, &block->pos);
      continue;
    }
    long offset;
    int records = ReadBookCluster(book_file, block->pos.hash_key, &offset);
    if (records <= 0) continue;
    int found = FindBookRecord(cluster_buffer, records, BookKeyOfMove(block, 0, move, side));
    if (found < 0) continue;
    cluster_buffer[found].cap = score;
    std::fseek(book_file, offset + 4, SEEK_SET);
    WriteBookEntries(book_file, records, cluster_buffer);
    std::fflush(book_file);
    updated++;
  }
  std::fclose(file);
  PrintMasked(kGeneralClass, "updated   %d book CAP scores.\n", updated);
  PrintMasked(kGeneralClass, "processed %d book CAP scores.\n", lines);
}

// ---------------------------------------------------------------------------
// The "import" command.

int CommandImport(SearchBlock* block) {
  nargs = SplitIntoArguments(input_line, args, " \t;=");
  if (nargs < 2) {
    std::printf("usage:  import <filename> [clear]\n");
    return kCommandDone;
  }
  ImportLearningFile(block, nargs - 1, args + 1);
  return kCommandDone;
}
