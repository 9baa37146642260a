// Help, information, command files, opponent lists and player names.
#include <sys/types.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/settings.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/claims.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "driver/pgn.h"
#include "driver/settings.h"
#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "tablebases/settings.h"

namespace {

// ---------------------------------------------------------------------------
// Opponent lists.

constexpr int kListSlots = 128;
constexpr int kListCount = 6;
constexpr int kSpecialList = 5;
constexpr int kPathSize = 256;  // a per-player file path holds at most 255 characters

const char* const list_words[kListCount] = {"AK", "B", "C", "GM", "IM", "SP"};

// Each slot holds a heap copy of a name, or null.
char* player_lists[kListCount][kListSlots];
// The book and personality files of the special players, by SP slot.
char* sp_book[kListSlots];
char* sp_personality[kListSlots];

// The book.bin stream while a special player's book stands in for it.
FILE* normal_book_file;
FILE* special_book_file;

void Print(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void ReplaceText(char** slot, const char* text) {
  std::free(*slot);
  *slot = text ? strdup(text) : nullptr;
}

int FindList(const char* word) {
  for (int i = 0; i < kListCount; i++)
    if (std::strcmp(list_words[i], word) == 0) return i;
  return -1;
}

// The first slot of the list holding exactly this name, or -1.
int FindName(int list, const char* name) {
  for (int i = 0; i < kListSlots; i++)
    if (player_lists[list][i] && std::strcmp(player_lists[list][i], name) == 0) return i;
  return -1;
}

void ShowList(int list) {
  PrintMasked(kGeneralClass, "%s List:\n", list_words[list]);
  for (int i = 0; i < kListSlots; i++) {
    if (player_lists[list][i] == nullptr) continue;
    PrintMasked(kGeneralClass, "%s", player_lists[list][i]);
    if (list == kSpecialList) {
      if (sp_book[i]) PrintMasked(kGeneralClass, "  book=%s", sp_book[i]);
      if (sp_personality[i]) PrintMasked(kGeneralClass, "  personality=%s", sp_personality[i]);
    }
    PrintMasked(kGeneralClass, "\n");
  }
}

// Adds a name to the first free slot; returns the slot, or -1 when full.
int AddName(int list, const char* name) {
  if (FindName(list, name) >= 0)
    PrintMasked(kGeneralClass, "Warning: %s is already in %s list.\n", name, list_words[list]);
  for (int i = 0; i < kListSlots; i++) {
    if (player_lists[list][i]) continue;
    ReplaceText(&player_lists[list][i], name);
    // A new special player starts without the files of whoever held the
    // slot before.
    if (list == kSpecialList) {
      ReplaceText(&sp_book[i], nullptr);
      ReplaceText(&sp_personality[i], nullptr);
    }
    PrintMasked(kGeneralClass, "%s added to %s list.\n", name, list_words[list]);
    return i;
  }
  PrintMasked(kGeneralClass, "ERROR!  %s list is full at 128 entries\n", list_words[list]);
  return -1;
}

// Builds directory/file (with the extension added when the file does not
// contain it) and tests that it opens for reading. Returns 1 when it does.
int BuildPlayerFile(char* path, const char* directory, const char* file, const char* extension) {
  int length = std::snprintf(path, kPathSize, "%s/%s%s", directory, file,
                             std::strstr(file, extension) ? "" : extension);
  if (length < 0 || length >= kPathSize) return 0;
  FILE* test = std::fopen(path, "rb");
  if (test == nullptr) return 0;
  std::fclose(test);
  return 1;
}

// ---------------------------------------------------------------------------
// Reading moves typed at the console: a stream whose data are the lines the
// input layer hands out, one at a time, so that nothing more than the line
// being read leaves the pending input.

struct ConsoleLines {
  char line[kInputLineSize + 1];
  size_t length, offset;
  bool ended;
};

ssize_t ReadConsoleLines(void* cookie, char* buffer, size_t size) {
  ConsoleLines* lines = static_cast<ConsoleLines*>(cookie);
  if (lines->offset >= lines->length) {
    if (lines->ended) return 0;
    if (TakeInputLine(1, lines->line) < 0) {
      lines->ended = true;
      return 0;
    }
    lines->length = std::strlen(lines->line);
    lines->line[lines->length++] = '\n';
    lines->offset = 0;
  }
  size_t count = lines->length - lines->offset;
  if (count > size) count = size;
  std::memcpy(buffer, lines->line + lines->offset, count);
  lines->offset += count;
  return static_cast<ssize_t>(count);
}

FILE* OpenConsoleLines(ConsoleLines* lines) {
  lines->length = lines->offset = 0;
  lines->ended = false;
  cookie_io_functions_t functions = {ReadConsoleLines, nullptr, nullptr, nullptr};
  return fopencookie(lines, "r", functions);
}

// "read" and "reada": plays the moves of a game file, or of lines typed at
// the console, on the game position.
int ReadGame(SearchBlock* block, bool from_start) {
  nargs = SplitIntoArguments(input_line, args, " \t=");
  game.last_pv.pathl = 0;
  game.last_pv.path_depth = 0;
  game.ponder_move = 0;

  bool from_file = args[1][0] != '\0';
  ConsoleLines lines;
  FILE* stream;
  if (from_file) {
    stream = std::fopen(args[1], "r");
    if (stream == nullptr) {
      std::printf("file %s does not exist.\n", args[1]);
      std::fflush(stdout);
      return kCommandDone;
    }
  } else {
    Print("type \"exit\" to terminate.\n");
    stream = OpenConsoleLines(&lines);
    if (stream == nullptr) return kCommandDone;
  }

  if (from_start) {
    // The standard initial position, whatever position "setboard" left as
    // the game's start: the game read is a game from the start.
    game.start_fen[0] = '\0';
    SetInitialPosition(&block->ply_state[0]);
    game.wtm = 1;
    shared->move_number = 1;
  }

  ReadPgnItem(nullptr, 0);
  bool first = true;
  for (;;) {
    if (!from_file) {
      std::printf(game.wtm ? "read.White(%d): " : "read.Black(%d): ", shared->move_number);
      std::fflush(stdout);
    }
    int item = ReadPgnItem(stream, 0);
    if (first) {
      if (item == kPgnTag) continue;  // the tags before the first move
      first = false;
      if (item == kPgnEnd) {
        // Only tags: the row ends without the time-control notice.
        std::fclose(stream);
        return kCommandDone;
      }
    } else if (item == kPgnEnd) {
      break;
    }
    if (std::strcmp(input_line, "exit") == 0) break;
    int parsed = ParsePgnMove(block, input_line, 0, game.wtm);
    if (parsed <= 0) continue;
    Move move = static_cast<Move>(parsed);
    char text[32];
    CopyText(text, sizeof text, FormatMoveText(block, move, 0, game.wtm));
    if (from_file) {
      std::printf("%s ", text);
      if (!game.wtm && shared->move_number % 8 == 0) std::printf("\n");
    }
    WriteHistoryRecord(shared->move_number, game.wtm, text);
    ApplyGameMove(block, move, game.wtm);
    game.wtm = !game.wtm;
    if (game.wtm) shared->move_number++;
  }

  shared->moves_out_of_book = 0;
  shared->moves_to_control = shared->primary_moves - shared->move_number + 1;
  // A negative secondary count could never bring the count above 0.
  while (shared->moves_to_control <= 0 && shared->secondary_moves > 0)
    shared->moves_to_control += shared->secondary_moves;
  std::printf("NOTICE: %d moves to next time control\n", shared->moves_to_control);
  shared->root_wtm = 1 - game.wtm;
  if (from_file) std::printf("\n");
  std::fflush(stdout);
  std::fclose(stream);
  return kCommandDone;
}

// Lines of a help or position file: at most 127 characters, the line feed
// removed. Returns false at the end of the file.
bool ReadFileLine(FILE* file, char* line, int size) {
  if (std::fgets(line, size, file) == nullptr) return false;
  char* feed = std::strchr(line, '\n');
  if (feed) *feed = '\0';
  return true;
}

// The first blank- or tab-separated word of a line equals word.
bool FirstWordIs(const char* line, const char* word) {
  line += std::strspn(line, " \t");
  size_t length = std::strcspn(line, " \t");
  return length == std::strlen(word) && std::strncmp(line, word, length) == 0;
}

}  // namespace

void RestoreNormalBookFile() {
  if (special_book_file == nullptr) return;
  // Only a book still in place is ours to close; a command that replaced the
  // main book in the meantime owns what it put there.
  if (book_file == special_book_file) {
    std::fclose(special_book_file);
    book_file = normal_book_file;
  }
  special_book_file = nullptr;
  normal_book_file = nullptr;
}

int CommandEcho(SearchBlock* block) {
  return kCommandDone;
}

int CommandTitle(SearchBlock* block) {
  return kCommandDone;
}

int CommandExit(SearchBlock* block) {
  if (modes.analyze_mode) return kNotCommand;
  // In a command file only the rest of that file is dropped: standard input
  // goes on where it stopped.
  if (input_stream != stdin) {
    std::fclose(input_stream);
    SetInputStream(stdin, kFromStandardInput);
  } else {
    ClearInputBuffer();
  }
  PrintMasked(kGeneralClass, "\n");
  return kCommandDone;
}

int CommandHelp(SearchBlock* block) {
  FILE* file = std::fopen("ostrak.hlp", "r");
  if (file == nullptr) {
    Print("ERROR.  Unable to open \"ostrak.hlp\" -- help unavailable\n");
    return kCommandDone;
  }
  char line[128];
  if (args[1][0] != '\0') {
    char topic[kArgumentSize];
    CopyText(topic, sizeof topic, args[1]);
    for (;;) {
      if (!ReadFileLine(file, line, sizeof line)) {
        std::printf("Sorry, no help available for \"%s\"\n", topic);
        std::fflush(stdout);
        std::fclose(file);
        return kCommandDone;
      }
      if (line[0] == '<' && std::strstr(line, topic)) break;
    }
  }
  int shown = 0;
  while (ReadFileLine(file, line, sizeof line) && std::strcmp(line, "<end>") != 0) {
    std::printf("%s\n", line);
    if (++shown % 23 == 0) {
      Print("<return> for more...");
      char answer[kInputLineSize];
      TakeInputLine(1, answer);
    }
  }
  std::fflush(stdout);
  std::fclose(file);
  return kCommandDone;
}

int CommandInfo(SearchBlock* block) {
  SharedState* s = shared;
  PrintMasked(kGeneralClass, "Ostrak version %s\n", version_text);
  PrintMasked(kGeneralClass, "hash table memory =      %s bytes.\n",
              FormatCountPadded(hash_buckets * 48, 1));
  PrintMasked(kGeneralClass, "pawn hash table memory = %s bytes.\n",
              FormatCountPadded(static_cast<uint64_t>(pawn_hash_entries) * 32, 1));
  PrintMasked(kGeneralClass, "EGTB cache memory =      %s bytes.\n",
              FormatCountPadded(cache_size, 1));
  if (s->sudden_death == 0) {
    PrintMasked(kGeneralClass, "%d moves/%d minutes %d seconds primary time control\n",
                s->primary_moves, s->primary_time / 6000, (s->primary_time / 100) % 60);
    PrintMasked(kGeneralClass, "%d moves/%d minutes %d seconds secondary time control\n",
                s->secondary_moves, s->secondary_time / 6000, (s->secondary_time / 100) % 60);
  } else if (s->sudden_death == 1) {
    PrintMasked(kGeneralClass, " game/%d minutes primary time control\n", s->primary_time / 6000);
  } else if (s->sudden_death == 2) {
    PrintMasked(kGeneralClass, "%d moves/%d minutes primary time control\n", s->primary_moves,
                s->primary_time / 6000);
    PrintMasked(kGeneralClass, "game/%d minutes secondary time control\n",
                s->secondary_time / 6000);
  }
  if (s->increment) PrintMasked(kGeneralClass, "increment %d seconds.\n", s->increment / 100);
  PrintMasked(kGeneralClass, "frequency (freq)..............%4.2f\n", book_weight_freq);
  PrintMasked(kGeneralClass, "static evaluation (eval)......%4.2f\n", book_weight_eval);
  PrintMasked(kGeneralClass, "learning (learn)..............%4.2f\n", book_weight_learn);
  PrintMasked(kGeneralClass, "CAP (CAP score)...............%4.2f\n", book_weight_cap);
  return kCommandDone;
}

int CommandInput(SearchBlock* block) {
  nargs = SplitIntoArguments(input_line, args, " \t=");
  if (args[1][0] == '\0') {
    Print("usage:  input <filename>\n");
    return kCommandDone;
  }
  FILE* file = std::fopen(args[1], "r");
  if (file == nullptr) {
    Print("file does not exist.\n");
    return kCommandDone;
  }
  // Only one command file is read at a time; the one it replaces is done.
  if (input_stream != stdin) std::fclose(input_stream);
  SetInputStream(file, running_line_source == kFromData ? kFromData : kFromInputFile);
  return kCommandDone;
}

int CommandList(SearchBlock* block) {
  // Split again without "/" and "=", so that the file words of the SP list
  // keep their directories.
  nargs = SplitIntoArguments(input_line, args, " \t;\n");
  int list = FindList(args[1]);
  if (list < 0) {
    Print("usage:  list AK|B|C|GM|IM|P|SP +name1 -name2 etc\n");
    return kCommandDone;
  }
  if (nargs <= 2) {
    ShowList(list);
    return kCommandDone;
  }
  int last_special = -1;
  for (int i = 2; i < nargs; i++) {
    const char* item = args[i];
    if (item[0] == '-') {
      int slot = FindName(list, item + 1);
      if (slot < 0) continue;
      ReplaceText(&player_lists[list][slot], nullptr);
      PrintMasked(kGeneralClass, "%s removed from %s list.\n", item + 1, list_words[list]);
    } else if (item[0] == '+') {
      int slot = AddName(list, item + 1);
      if (list == kSpecialList && slot >= 0) last_special = slot;
    } else if (std::strcmp(item, "clear") == 0) {
      for (int slot = 0; slot < kListSlots; slot++) ReplaceText(&player_lists[list][slot], nullptr);
    } else if (last_special >= 0 && i + 1 < nargs &&
               (std::strcmp(item, "book") == 0 || std::strcmp(item, "personality") == 0)) {
      bool book = item[0] == 'b';
      char path[kPathSize];
      if (!BuildPlayerFile(path, book ? book_path : personality_path, args[i + 1],
                           book ? ".bin" : ".opf")) {
        PrintMasked(kAlwaysShown,
                    book ? "ERROR  book file %s can not be opened\n"
                         : "ERROR  personality file %s can not be opened\n",
                    path);
        return kCommandDone;
      }
      ReplaceText(book ? &sp_book[last_special] : &sp_personality[last_special], path);
      i++;
    } else {
      Print("error, name must be preceeded by +/- flag.\n");
    }
  }
  return kCommandDone;
}

int CommandLoad(SearchBlock* block) {
  nargs = SplitIntoArguments(input_line, args, " \t=");
  if (args[1][0] == '\0' || args[2][0] == '\0') {
    Print("usage:  input <filename> title\n");
    return kCommandDone;
  }
  FILE* file = std::fopen(args[1], "r");
  if (file == nullptr) {
    Print("file does not exist.\n");
    return kCommandDone;
  }
  char title[kArgumentSize];
  CopyText(title, sizeof title, args[2]);
  char line[128];
  bool found = false;
  while (ReadFileLine(file, line, sizeof line)) {
    char* cr = std::strchr(line, '\r');
    if (cr) *cr = ' ';
    if (!found) {
      found = FirstWordIs(line, "title") && std::strstr(line, title);
    } else if (FirstWordIs(line, "setboard")) {
      SetInputLine(line);
      ExecuteCommand(block);
      break;
    }
  }
  std::fclose(file);
  return kCommandDone;
}

int CommandName(SearchBlock* block) {
  if (args[1][0] == '\0') {
    Print("usage:  name <name>\n");
    return kCommandDone;
  }
  char name[kArgumentSize];
  CopyText(name, sizeof name, args[1]);
  char engine[kPgnTagSize];
  std::snprintf(engine, sizeof engine, "Ostrak %s", version_text);
  CopyText(game.wtm ? pgn_white : pgn_black, kPgnTagSize, name);
  CopyText(game.wtm ? pgn_black : pgn_white, kPgnTagSize, engine);
  PrintMasked(kGeneralClass, "Ostrak %s vs %s\n", version_text, name);
  for (char* c = name; *c; c++)
    *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));

  if (modes.tournament_mode != 1) {
    if (FindName(0, name) >= 0) modes.kibitz_level = 4;
    if (FindName(2, name) >= 0) {
      PrintMasked(kGeneralClass, "playing a computer!\n");
      usage_percent = 0;
      shared->computer_opponent = 1;
      book_width = 1;
    }
    if (FindName(3, name) >= 0) {
      PrintMasked(kGeneralClass, "playing a GM!\n");
      book_width = 3;
      accept_draws = 1;
      if (resign_score > 6) resign_score = 6;
      resign_count = 4;
      draw_count = 4;
      modes.kibitz_level = 0;
    }
    if (FindName(4, name) >= 0) {
      PrintMasked(kGeneralClass, "playing an IM!\n");
      resign_count = 5;
      book_width = 4;
      draw_count = 4;
      if (resign_score > 9) resign_score = 9;
      accept_draws = 1;
      modes.kibitz_level = 0;
    }
    int slot = FindName(kSpecialList, name);
    if (slot >= 0) {
      PrintMasked(kGeneralClass, "playing a special player!\n");
      if (sp_book[slot]) {
        FILE* book = std::fopen(sp_book[slot], "rb");
        if (book == nullptr) {
          PrintMasked(kAlwaysShown, "Error!  unable to open %s for player %s.\n", sp_book[slot],
                      player_lists[kSpecialList][slot]);
        } else {
          // A second special player in the same game replaces the first's
          // book; book.bin stays aside for the next game.
          if (special_book_file && book_file == special_book_file) {
            std::fclose(special_book_file);
          } else {
            normal_book_file = book_file;
          }
          special_book_file = book;
          book_file = book;
        }
      }
      if (sp_personality[slot]) {
        char command[kInputLineSize];
        std::snprintf(command, sizeof command, "personality load %s", sp_personality[slot]);
        SetInputLine(command);
        ExecuteCommand(block);
      }
    }
  }
  std::printf("tellicsnoalias kibitz Hello from Ostrak v%s! (%d cpus)\n", version_text,
              shared->max_threads > 1 ? shared->max_threads.load() : 1);
  std::fflush(stdout);
  return kCommandDone;
}

int CommandRead(SearchBlock* block) {
  return ReadGame(block, true);
}

int CommandReadAppend(SearchBlock* block) {
  return ReadGame(block, false);
}
