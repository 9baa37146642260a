// Evaluation term and personality commands: "evaluation" lists, changes or
// saves the terms of the term table; "personality" saves or loads a
// personality file (search extensions, null-move setting and every term).
#include "driver/personality.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "driver/settings.h"
#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/settings.h"

namespace {

constexpr int kMaxTermValue = 32767;

// Number of values a term holds: 1 for a single value, else |size|.
int TermValueCount(const PersonalityTerm& term) {
  if (term.size == 0) return 1;
  return term.size < 0 ? -term.size : term.size;
}

bool IsTerm(const PersonalityTerm& term) {
  return term.name[0] != '\0' && term.value != nullptr;
}

// Tables are written and read rank 8 first; element i of that order is this
// square.
int TableSquare(int i) {
  return (7 - i / 8) * 8 + i % 8;
}

// Writes one "evaluation" line per term; with names, each line ends with
// "  -> name" (personality files), else it ends plainly (evaluation save).
void WriteTermLines(FILE* file, bool with_names) {
  for (int row = 0; row < kPersonalityTerms; row++) {
    const PersonalityTerm& term = personality_terms[row];
    if (!IsTerm(term)) continue;
    if (term.size == 0) {
      std::fprintf(file, "evaluation %3d %7d", row, *term.value);
    } else {
      std::fprintf(file, "evaluation %3d ", row);
      int n = TermValueCount(term);
      for (int i = 0; i < n; i++)
        std::fprintf(file, "%d ", term.value[term.size < 0 ? TableSquare(i) : i]);
    }
    if (with_names)
      std::fprintf(file, "  -> %s\n", term.name);
    else
      std::fprintf(file, "\n");
  }
}

// The pawn-structure scores kept in the pawn hash table and in the root
// block were computed with the old terms; forget them so that the next
// evaluation uses the new ones. Search threads read them while the engine
// thinks, so they are left alone then.
void ForgetPawnScores() {
  if (shared->thinking || shared->pondering) return;
  if (pawn_hash_table) ClearPawnHashTable();
  shared->block[0]->pawn_entry.key = 0;
}

void ListTerms() {
  for (int row = 0; row < kPersonalityTerms; row++) {
    const PersonalityTerm& term = personality_terms[row];
    if (term.name[0] == '\0') continue;
    if (term.value == nullptr) {
      std::printf("------------%s\n", term.name);
    } else if (term.size == 0) {
      std::printf("%3d  %s %7d\n", row, term.name, *term.value);
    } else {
      std::printf("%3d  %s\n", row, term.name);
      PrintSquareValues(term.value, term.size);
    }
  }
  std::printf("\n");
}

void SaveTerms(const char* word) {
  char name[kArgumentSize + 8];
  std::snprintf(name, sizeof name, "%s.opf", word);
  FILE* file = std::fopen(name, "w");
  if (file == nullptr) {
    std::printf("ERROR.  Unable to open %s for writing\n", word);
    return;
  }
  std::printf("saving to file \"%s\"\n", name);
  WriteTermLines(file, false);
  std::fprintf(file, "exit");
  std::fclose(file);
}

// Every value is checked before any changes; the evaluation adds many terms,
// and a sum of values in this range stays far inside 32 bits.
bool TermValuesInRange(int first, int count) {
  for (int i = first; i < first + count; i++) {
    int64_t value = 0;
    if (!ReadInteger(args[i], -kMaxTermValue, kMaxTermValue, &value)) {
      PrintOutOfRange("evaluation value", args[i], int64_t(-kMaxTermValue), int64_t(kMaxTermValue));
      return false;
    }
  }
  return true;
}

void SetTerm(int row) {
  PersonalityTerm& term = personality_terms[row];
  if (term.size != 0) {
    int n = TermValueCount(term);
    if (nargs - 2 != n) {
      std::printf("this eval term (%s [%d]) requires exactly %d values.\n", term.name, row, n);
      return;
    }
    if (!TermValuesInRange(2, n)) return;
    if (!personality_loading) {
      std::printf("%2d  %s\n", row, term.name);
      std::printf("old:\n");
      PrintSquareValues(term.value, term.size);
    }
    for (int i = 0; i < n; i++)
      term.value[term.size < 0 ? TableSquare(i) : i] = std::atoi(args[i + 2]);
    if (!personality_loading) {
      std::printf("new:\n");
      PrintSquareValues(term.value, term.size);
    }
  } else {
    if (nargs > 3) {
      std::printf("this eval term requires exactly 1 value.\n");
      return;
    }
    if (!TermValuesInRange(2, 1)) return;
    int value = std::atoi(args[2]);
    if (!personality_loading)
      PrintMasked(kGeneralClass, "%s old:%d  new:%d\n", term.name, *term.value, value);
    *term.value = value;
  }
  MirrorPieceSquareTables();
  if (!personality_loading) ForgetPawnScores();
}

// Room for the personality directory, "/", a word and ".opf".
constexpr int kPersonalityPathSize = 128 + kArgumentSize + 8;

// The personality file name: a name with "/" is a path of its own, any
// other name lies in the personality directory.
bool PersonalityPath(char* path, int size, const char* name) {
  if (std::strchr(name, '/')) return CopyText(path, size, name);
  return BuildFileName(path, size, personality_path, name);
}

void SavePersonality(const char* name) {
  char path[kPersonalityPathSize];
  bool fits = PersonalityPath(path, sizeof path, name);
  if (fits && std::strstr(name, ".opf") == nullptr) {
    size_t length = std::strlen(path);
    fits = length + 4 < sizeof path;
    if (fits) std::memcpy(path + length, ".opf", 5);
  }
  FILE* file = fits ? std::fopen(path, "w") : nullptr;
  if (file == nullptr) {
    std::printf("ERROR.  Unable to open personality file %s for writing\n", name);
    return;
  }
  std::printf("saving personality to file \"%s\"\n", path);
  std::fprintf(file, "# Ostrak v%s personality file\n", version_text);
  std::fprintf(file, "extension/onerep      %4.2f\n", one_reply_extension * 0.25);
  std::fprintf(file, "extension/check       %4.2f\n", check_extension * 0.25);
  std::fprintf(file, "extension/mate        %4.2f\n", mate_threat_extension * 0.25);
  std::fprintf(file, "selective             %d %d\n", null_reduction_min / 4 - 1,
               null_reduction_max / 4 - 1);
  WriteTermLines(file, true);
  std::fclose(file);
}

// A personality file sets the evaluation terms, the extensions and the
// null-move selectivity, nothing else: any other line (a command that writes
// files, ends the engine or changes the game) is refused. Comment and empty
// lines run nothing and pass.
bool IsPersonalitySetting(const char* line) {
  SplitCommandLine(line);
  if (nargs == 0 || args[0][0] == '#') return true;
  if (line[0] == '!') return false;
  int index = FindCommandRow(args[0], args[1]);
  if (index < 0) return false;
  int (*handler)(SearchBlock*) = command_table[index].handler;
  if (handler == CommandExtensions || handler == CommandSelective) return true;
  // "evaluation list" and "evaluation save" set nothing.
  return handler == CommandEvaluation && std::strcmp(args[1], "list") != 0 &&
         std::strcmp(args[1], "save") != 0;
}

void LoadPersonality(SearchBlock* block, const char* name) {
  static int nesting;
  char path[kPersonalityPathSize];
  if (!PersonalityPath(path, sizeof path, name)) return;
  PrintMasked(kGeneralClass, "Loading personality file %s\n", path);
  if (nesting >= kMaxPersonalityNesting) {
    std::printf("ERROR.  personality files nested too deeply\n");
    return;
  }
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return;
  // The lines are run in input_line; the caller's line is put back after.
  char caller_line[kInputLineSize];
  std::memcpy(caller_line, input_line, sizeof caller_line);
  int was_loading = personality_loading;
  personality_loading = 1;
  nesting++;
  char line[kInputLineSize];
  int line_number = 0;
  bool line_start = true;
  while (std::fgets(line, sizeof line, file)) {
    if (line_start) line_number++;
    char* end = std::strchr(line, '\n');
    line_start = end != nullptr;
    if (end) *end = '\0';
    if (char* arrow = std::strstr(line, "->")) *arrow = '\0';
    if (char* cr = std::strchr(line, '\r')) *cr = ' ';
    if (!IsPersonalitySetting(line)) {
      PrintMasked(kAlwaysShown,
                  "ERROR.  %s line %d is no evaluation, extension or selectivity setting, "
                  "ignored\n",
                  path, line_number);
      continue;
    }
    SetInputLine(line);
    // File lines are data: a "!" line never reaches the shell.
    ExecuteCommandFrom(block, kFromData);
  }
  nesting--;
  personality_loading = was_loading;
  std::fclose(file);
  std::memcpy(input_line, caller_line, sizeof caller_line);
  ForgetPawnScores();
}

}  // namespace

void PrintSquareValues(const int32_t* values, int size) {
  if (size > 0) {
    int per_line = size % 10 == 0 ? 10 : (size % 8 == 0 && size % 16 != 0) ? 8 : 16;
    for (int i = 0; i < size; i++) {
      if (i % per_line == 0) std::printf("    ");
      std::printf("%3d ", values[i]);
      if (i % per_line == per_line - 1) std::printf("\n");
    }
    if (size % per_line != 0) std::printf("\n");
    return;
  }
  for (int rank = 7; rank >= 0; rank--) {
    std::printf("    ");
    for (int file = 0; file < 8; file++) std::printf("%3d ", values[rank * 8 + file]);
    std::printf(" | %d\n", rank + 1);
  }
  std::printf("    ---------------------------------\n");
  std::printf("      a   b   c   d   e   f   g   h\n");
}

int CommandEvaluation(SearchBlock* block) {
  if (nargs < 2) {
    std::printf("usage:  evaluation list|save <filename>|<row> <value>...\n");
    return kCommandDone;
  }
  if (nargs == 2 && std::strcmp(args[1], "list") == 0) {
    ListTerms();
    return kCommandDone;
  }
  if (nargs == 3 && std::strcmp(args[1], "save") == 0) {
    SaveTerms(args[2]);
    return kCommandDone;
  }
  // A row that names no term (a group header, an empty row, a number out of
  // range or no number) changes nothing.
  char* end = nullptr;
  long row = std::strtol(args[1], &end, 10);
  if (end == args[1] || *end != '\0' || row < 0 || row >= kPersonalityTerms ||
      !IsTerm(personality_terms[row])) {
    std::printf("evaluation: no term at row %s\n", args[1]);
    return kCommandDone;
  }
  SetTerm(static_cast<int>(row));
  return kCommandDone;
}

int CommandPersonality(SearchBlock* block) {
  // A path keeps its slashes: split again without "/" as a delimiter.
  nargs = SplitIntoArguments(input_line, args, " \t;=");
  bool save = std::strcmp(args[1], "save") == 0;
  bool load = std::strcmp(args[1], "load") == 0;
  if (!save && !load) return kCommandDone;
  if (args[2][0] == '\0') {
    std::printf("usage:  personality load|save <filename>\n");
    return kCommandDone;
  }
  char name[kArgumentSize];
  CopyText(name, sizeof name, args[2]);
  if (save)
    SavePersonality(name);
  else
    LoadPersonality(block, name);
  return kCommandDone;
}
