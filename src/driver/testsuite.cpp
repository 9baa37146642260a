// Test suites: each position of a file is set up and searched as a game move
// would be, and the move found is judged against the listed solution moves.
// The search itself stops a test position early once its best move has been
// right for `exitcnt` iterations in a row.
#include "driver/testsuite.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/settings.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"

namespace {

const char kRule[] = "======================================================================";

constexpr int kMaxSolutions = static_cast<int>(sizeof solution_moves / sizeof solution_moves[0]);

// The totals of one run.
struct RunTotals {
  int right = 0;
  int wrong = 0;
  uint64_t nodes = 0;
  float depth = 0;  // sum of the depths reached, in plies
  int time = 0;     // centiseconds
};

// Word buffers for splitting a file line; the command split keeps `args`.
char word_store[kArgumentBuffers][kArgumentSize];
char* words[kArgumentBuffers];

int SplitLine(const char* line) {
  for (int i = 0; i < kArgumentBuffers; i++) words[i] = word_store[i];
  return SplitIntoArguments(line, words, " ;");
}

// Reads the next line of the file into input_line, without its line feed and
// with carriage returns made blanks. 0 at the end of the file.
int ReadTestLine(FILE* file) {
  if (std::fgets(input_line, kInputLineSize, file) == nullptr) {
    input_line[0] = '\0';
    return 0;
  }
  char* feed = std::strchr(input_line, '\n');
  if (feed) *feed = '\0';
  for (char* c = input_line; *c != '\0'; c++)
    if (*c == '\r') *c = ' ';
  return 1;
}

// No book move is to be played during a run: the main book and the active
// start book are closed and forgotten. The start book is one of the two
// start-book streams, which forgets it as well, so no closed stream is used
// again when a new game selects the start book.
void CloseBooks() {
  if (book_file) std::fclose(book_file);
  book_file = nullptr;
  if (start_book_file) {
    std::fclose(start_book_file);
    if (books_file == start_book_file) books_file = nullptr;
    if (computer_book_file == start_book_file) computer_book_file = nullptr;
    start_book_file = nullptr;
  }
}

// Parses a solution word for the side to move and lists it, or prints the
// board when it is no legal move. Returns false when the move does not fit
// into the full list.
bool AddSolution(SearchBlock* block, char* word) {
  Move move = ParseMoveText(block, word, 0, game.wtm, 0, 0);
  if (move == 0) {
    PrintBoardDiagram(stdout, &block->pos);
    return true;
  }
  if (solution_count >= kMaxSolutions) return false;
  solution_moves[solution_count++] = move;
  PrintMasked(kAlwaysShown, "%d. %s%s", solution_count, FormatMoveText(block, move, 0, game.wtm),
              avoid_solutions ? "? " : "  ");
  return true;
}

// A position whose list would lose moves is not judged at all.
void RefuseLongSolution(const char* name, int line) {
  PrintMasked(kAlwaysShown, "\nERROR.  %s line %d lists more than %d solution moves, skipped\n",
              name, line, kMaxSolutions);
}

// An EPD position: a board of eight ranks and the side to move. The words
// of a suite line reach the position set-up and nothing else.
bool IsEpdPosition(const char* text) {
  char word_store_local[2][kArgumentSize];
  char* fields[2] = {word_store_local[0], word_store_local[1]};
  if (SplitIntoArguments(text, fields, " \t", 2) < 2) return false;
  int slashes = 0;
  for (const char* c = fields[0]; *c != '\0'; c++) slashes += *c == '/';
  return slashes == 7 && (std::strcmp(fields[1], "w") == 0 || std::strcmp(fields[1], "b") == 0);
}

// Searches the root position as for a game move and judges the move found.
void SearchAndJudge(SearchBlock* block, RunTotals& totals) {
  ClearHashTables();
  game.last_pv.path_depth = 0;
  shared->thinking = 1;
  block->ply_state[1] = block->ply_state[0];
  DeepenSearch(game.wtm, 1, 0);
  shared->thinking = 0;
  totals.nodes += block->nodes_searched;
  // A position without a legal move is not iterated: its depth and time are
  // 0, not what an earlier search left.
  if (shared->root_move_count > 0) {
    totals.depth += static_cast<float>(shared->iteration_depth);
    int elapsed = static_cast<int>(shared->search_clock_now - shared->search_clock_start);
    if (elapsed > 0) totals.time += elapsed;
  }

  const PrincipalVariation& line = block->pv[0];
  Move answer = line.pathl >= 1 ? line.path[1] : 0;
  bool listed = false;
  for (int i = 0; i < solution_count && i < kMaxSolutions; i++)
    if (answer != 0 && solution_moves[i] == answer) listed = true;
  bool right = solution_count > 0 ? listed != (avoid_solutions != 0) : avoid_solutions != 0;
  if (right)
    totals.right++;
  else
    totals.wrong++;
  PrintMasked(kAlwaysShown,
              right ? "----------------------> solution correct (%d/%d).\n"
                    : "----------------------> solution incorrect (%d/%d).\n",
              totals.right, totals.right + totals.wrong);
}

void PrintSummary(const RunTotals& totals) {
  const int positions = totals.right + totals.wrong;
  if (positions == 0) return;
  // A run timed at 0 centiseconds counts as 1.
  const uint64_t time = totals.time > 0 ? static_cast<uint64_t>(totals.time) : 1;
  PrintMasked(kAlwaysShown, "\n\n\n");
  PrintMasked(kAlwaysShown, "test results summary:\n\n");
  PrintMasked(kAlwaysShown, "total positions searched..........%12d\n", positions);
  PrintMasked(kAlwaysShown, "number right......................%12d\n", totals.right);
  PrintMasked(kAlwaysShown, "number wrong......................%12d\n", totals.wrong);
  PrintMasked(kAlwaysShown, "percentage right..................%12d\n",
              100 * totals.right / positions);
  PrintMasked(kAlwaysShown, "percentage wrong..................%12d\n",
              100 * totals.wrong / positions);
  PrintMasked(kAlwaysShown, "total nodes searched..............%12llu\n",
              static_cast<unsigned long long>(totals.nodes));
  PrintMasked(kAlwaysShown, "average search depth..............%12.1f\n", totals.depth / positions);
  PrintMasked(kAlwaysShown, "nodes per second..................%12d\n",
              static_cast<int>(totals.nodes * 100 / time));
  PrintMasked(kAlwaysShown, "total time........................%12s\n",
              FormatClockPadded(totals.time));
}

// The iteration count given to "test" applies to its own run only. The
// input stream stays: a command file that ran "test" goes on after it.
void FinishRun() {
  exitcnt = 99;
}

FILE* OpenTestFile(const char* name) {
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    std::printf("file %s does not exist.\n", name);
    std::fflush(stdout);
    // The iteration count given with the file must not outlive it.
    exitcnt = 99;
  }
  return file;
}

// A "title" line: a banner of the words, framed to 70 columns.
void PrintTitleBanner(int count) {
  PrintMasked(kAlwaysShown, "%s\n", kRule);
  PrintMasked(kAlwaysShown, "! ");
  int width = 0;
  for (int i = 1; i < count; i++) {
    PrintMasked(kAlwaysShown, "%s ", words[i]);
    width += static_cast<int>(std::strlen(words[i])) + 1;
    if (width > 65) break;
  }
  for (; width < 67; width++) std::printf(" ");
  PrintMasked(kAlwaysShown, "!\n");
  PrintMasked(kAlwaysShown, "%s\n", kRule);
}

// The banner of an EPD position's identifier, its closing mark at column 70.
void PrintIdBanner(const char* id) {
  PrintMasked(kAlwaysShown, "%s\n", kRule);
  PrintMasked(kAlwaysShown, "! ");
  PrintMasked(kAlwaysShown, "%s ", id);
  for (int blanks = 66 - static_cast<int>(std::strlen(id)); blanks > 0; blanks--) std::printf(" ");
  PrintMasked(kAlwaysShown, "!\n");
  PrintMasked(kAlwaysShown, "%s\n", kRule);
}

// The identifier of an EPD "id" operation: the text between the first two
// double quotes after it, or, without a quote, the word that follows it.
void ReadIdentifier(const char* id, char* text, int size) {
  const char* open = std::strchr(id, '"');
  const char* start;
  const char* end;
  if (open) {
    start = open + 1;
    end = std::strchr(start, '"');
    if (end == nullptr) end = start + std::strlen(start);
  } else {
    start = id + 2;
    while (*start == ' ') start++;
    end = start;
    while (*end != '\0' && *end != ' ' && *end != ';') end++;
  }
  int length = static_cast<int>(end - start);
  if (length > size - 1) length = size - 1;
  std::memcpy(text, start, length);
  text[length] = '\0';
}

// The lines of a test file after its first line, up to "end".
void RunTitledTestFile(FILE* file, const char* name) {
  SearchBlock* block = shared->block[0];
  RunTotals totals;
  CloseBooks();
  int line = 1;
  while (ReadTestLine(file)) {
    line++;
    int count = SplitLine(input_line);
    if (std::strcmp(words[0], "end") == 0) break;
    if (std::strcmp(words[0], "title") == 0) {
      PrintTitleBanner(count);
    } else if (std::strcmp(words[0], "solution") == 0) {
      PrintMasked(kAlwaysShown, "solution ");
      solution_count = 0;
      avoid_solutions = 0;
      bool listed = true;
      for (int i = 1; i < count && listed; i++) {
        size_t length = std::strlen(words[i]);
        if (length > 0 && words[i][length - 1] == '?') {
          words[i][length - 1] = '\0';
          avoid_solutions = 1;
        } else if (length > 0 && words[i][length - 1] == '!') {
          words[i][length - 1] = '\0';
          avoid_solutions = 0;
        }
        listed = AddSolution(block, words[i]);
      }
      if (!listed) {
        RefuseLongSolution(name, line);
        continue;
      }
      PrintMasked(kAlwaysShown, "\n");
      SearchAndJudge(block, totals);
    } else {
      // Set-up and settings lines; the file's lines are data and never
      // reach the shell.
      ExecuteCommandFrom(block, kFromData);
    }
  }
  std::fclose(file);
  PrintSummary(totals);
}

}  // namespace

void RunEpdTestFile(const char* name) {
  FILE* file = OpenTestFile(name);
  if (file == nullptr) return;
  SearchBlock* block = shared->block[0];
  RunTotals totals;
  CloseBooks();
  int line = 0;
  while (ReadTestLine(file)) {
    line++;
    char* operation = std::strstr(input_line, " bm ");
    if (operation == nullptr) operation = std::strstr(input_line, " am ");
    if (operation == nullptr) {
      PrintMasked(kAlwaysShown, "Error am/bm field missing, input string follows\n%s\n",
                  input_line);
      continue;
    }
    // The identifier ends both the position and the operation text.
    char* id = std::strstr(input_line, "id");
    char identifier[kArgumentSize] = "";
    if (id) ReadIdentifier(id, identifier, sizeof identifier);
    *operation = '\0';
    if (id) {
      if (id > input_line)
        id[-1] = '\0';
      else
        id[0] = '\0';
    }
    char operations[kInputLineSize];
    CopyText(operations, sizeof operations, operation + 1);
    if (!IsEpdPosition(input_line)) {
      PrintMasked(kAlwaysShown, "ERROR.  %s line %d holds no position, skipped\n", name, line);
      continue;
    }
    if (id) PrintIdBanner(identifier);

    // The position, set up as by "setboard" and by nothing else.
    CommandFenPosition(block);

    int count = SplitLine(operations);
    avoid_solutions = std::strcmp(words[0], "am") == 0;
    solution_count = 0;
    PrintMasked(kAlwaysShown, "solution ");
    bool listed = true;
    for (int i = 1; i < count && listed; i++) listed = AddSolution(block, words[i]);
    if (!listed) {
      RefuseLongSolution(name, line);
      continue;
    }
    PrintMasked(kAlwaysShown, "\n");
    SearchAndJudge(block, totals);
  }
  std::fclose(file);
  PrintSummary(totals);
  FinishRun();
}

void RunTestFile(const char* name) {
  FILE* file = OpenTestFile(name);
  if (file == nullptr) return;
  PrintMasked(kAlwaysShown, "\n");
  char first[kInputLineSize];
  if (std::fgets(first, sizeof first, file) == nullptr || std::strstr(first, "title") == nullptr) {
    std::fclose(file);
    RunEpdTestFile(name);
    return;
  }
  RunTitledTestFile(file, name);
  FinishRun();
}

int CommandTest(SearchBlock* block) {
  if (shared->thinking || shared->pondering) return kCommandBusy;
  // "/" stays inside the file name.
  nargs = SplitIntoArguments(input_line, args, "\t ;=");
  if (nargs < 2) {
    std::printf("usage:  test <filename> [exitcnt]\n");
    std::fflush(stdout);
    return kCommandDone;
  }
  if (nargs > 2 && !IntegerArgument(args[2], "test exitcnt", 0, INT32_MAX, &exitcnt))
    return kCommandDone;
  char name[kArgumentSize];
  CopyText(name, sizeof name, args[1]);
  RunTestFile(name);
  game.ponder_move = 0;
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  return kCommandDone;
}
