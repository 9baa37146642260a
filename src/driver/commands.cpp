/*
 * Turns the text in input_line into a call of one handler. The line is split into the shared args
 * and nargs, the first table row that fits its first word is chosen, and the row's busy class
 * decides whether the handler may run during a search or while pondering. Handlers read args and
 * nargs directly, so a command run from inside another replaces the outer one's words. Where a
 * line came from travels beside it: command_source describes the next line to be executed,
 * running_line_source the line whose handler is running.
 */
#include "driver/commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "driver/input.h"
#include "search/settings.h"

// Starts as data, so a line reaches the shell only after a caller has named another source for it.
int command_source = kFromData;
int running_line_source = kFromData;

void PrintPlain(const char* text) {
  std::printf("%s", text);
  // Prompts such as "time used? " end without a newline, so they need the flush to appear before
  // the input is read.
  std::fflush(stdout);
}

int MatchesCommandWord(const char* command, const char* word) {
  // The length is that of the typed word, so "ana" matches "analyze" but "analyzes" does not. An
  // empty word would match any command; InterpretLine returns before the lookup when there are no
  // words.
  return std::strncmp(command, word, std::strlen(word)) == 0;
}

// The rows in the order they are tested. P rows take leading parts of their
// word, E rows only the whole word.
constexpr int P = 0, E = 1;
// Order decides what a short form means: "whi" reaches "whisper" first, and "whit" falls through
// to the second "white" row. A longer word such as "hashp" may follow "hash", since it is no
// leading part of it. The row without a word is the FEN row. The row count must equal
// kCommandRows, because a row left empty would also have a null word and be taken for that one,
// with no handler to call.
const CommandRow command_table[kCommandRows] = {
    {1, ".", P, 0, CommandStatus},
    {2, "accepted", P, 0, CommandAccepted},
    {3, "adaptive", P, 0, CommandAdaptive},
    {4, "alarm", P, 0, CommandAlarm},
    {5, "analyze", P, 2, CommandAnalyze},
    {6, "annotate", P, 2, CommandAnnotate},
    {7, "annotateh", P, 2, CommandAnnotateHtml},
    {8, "annotatet", P, 2, CommandAnnotateLatex},
    {9, "ansi", P, 0, CommandAnsi},
    {10, "batch", P, 0, CommandBatch},
    {11, "beep", P, 0, CommandBeep},
    {12, "bench", P, 0, CommandBench},
    {13, "bk", P, 0, CommandBk},
    {14, "white", E, 2, CommandWhite},
    {15, "black", E, 2, CommandBlack},
    {16, "bogus", P, 0, CommandBogus},
    {17, "bookw", E, 0, CommandBookWeights},
    {18, "book", E, 0, CommandBook},
    {19, "channel", P, 0, CommandChannel},
    {20, "cache", P, 2, CommandCache},
    {21, "clock", P, 0, CommandClock},
    {22, "computer", P, 0, CommandComputer},
    {23, "display", P, 0, CommandDisplay},
    {24, "depth", E, 0, CommandDepth},
    {25, "draw", P, 0, CommandDraw},
    {26, "drawscore", P, 0, CommandDrawScore},
    {27, "easy", P, 2, CommandEasy},
    {28, "echo", P, 0, CommandEcho},
    {29, "title", P, 0, CommandTitle},
    {30, "edit", P, 2, CommandEdit},
    {31, "egtb", P, 2, CommandEgtb},
    {32, "end", P, 0, CommandEnd},
    {33, "quit", P, 0, CommandEnd},
    {34, "eot", P, 0, CommandEot},
    {35, "evaluation", P, 0, CommandEvaluation},
    {36, "evtest", P, 2, CommandEvtest},
    {37, "exit", P, 0, CommandExit},
    {38, "extensions", P, 0, CommandExtensions},
    {39, "flag", E, 0, CommandFlag},
    {40, "flip", P, 2, CommandFlip},
    {41, "flop", P, 2, CommandFlop},
    {42, "force", P, 3, CommandForce},
    {43, "go", P, 2, CommandGo},
    {44, "move", P, 2, CommandGo},
    {45, "history", P, 0, CommandHistory},
    {46, "hard", P, 0, CommandHard},
    {47, "hash", P, 2, CommandHash},
    {48, "hashp", P, 2, CommandHashPawn},
    {49, "help", P, 0, CommandHelp},
    {50, "hint", E, 0, CommandHint},
    {51, "ics", P, 0, CommandIcs},
    {52, "import", P, 2, CommandImport},
    {53, "input", P, 2, CommandInput},
    {54, "info", P, 0, CommandInfo},
    {55, "kibitz", P, 0, CommandKibitz},
    {56, "learn", P, 0, CommandLearn},
    {57, "level", P, 0, CommandLevel},
    {58, "list", P, 0, CommandList},
    {59, "load", P, 2, CommandLoad},
    {60, "log", P, 0, CommandLog},
    {61, "smpgroup", P, 0, CommandSmpGroup},
    {62, "smpmin", P, 0, CommandSmpMin},
    {63, "smpmt", P, 3, CommandSmpMt},
    {64, "mt", P, 3, CommandSmpMt},
    {65, "smproot", P, 0, CommandSmpRoot},
    {66, "mn", P, 0, CommandMoveNumber},
    {67, "mode", P, 0, CommandMode},
    {68, "name", P, 0, CommandName},
    {69, "new", P, 3, CommandNew},
    {70, "noise", P, 0, CommandNoise},
    {71, "operator", P, 0, CommandOperator},
    {72, "otime", P, 0, CommandOtime},
    {73, "output", P, 0, CommandOutput},
    {74, "logpath", P, 0, CommandLogPath},
    {75, "perspath", P, 0, CommandPersPath},
    {76, "bookpath", P, 0, CommandBookPath},
    {77, "tbpath", P, 2, CommandTbPath},
    {78, "perf", P, 2, CommandPerf},
    {79, "perft", P, 2, CommandPerft},
    {80, "personality", P, 0, CommandPersonality},
    {81, "pgn", P, 0, CommandPgn},
    {82, "ping", E, 0, CommandPing},
    {83, "playother", E, 0, CommandPlayOther},
    {84, "ponder", P, 2, CommandPonder},
    {85, "post", E, 0, CommandPost},
    {86, "nopost", E, 0, CommandNoPost},
    {87, "protover", E, 0, CommandProtover},
    {88, "random", P, 0, CommandRandom},
    {89, "rating", P, 0, CommandRating},
    {90, "reduce", P, 0, CommandReduce},
    {91, "remove", E, 2, CommandRemove},
    {92, "reset", P, 2, CommandReset},
    {93, "read", P, 2, CommandRead},
    {94, "reada", P, 2, CommandReadAppend},
    {95, "rejected", P, 0, CommandRejected},
    {96, "resign", P, 0, CommandResign},
    {97, "result", P, 0, CommandGameResult},
    {98, "savegame", P, 0, CommandSaveGame},
    {99, "savepos", P, 0, CommandSavePos},
    {100, "search", P, 2, CommandSearch},
    {101, "selective", P, 0, CommandSelective},
    {102, "settc", P, 2, CommandSettc},
    {103, "setboard", P, 2, CommandSetboard},
    {0, nullptr, E, 2, CommandFenPosition},
    {104, "score", P, 2, CommandScore},
    {105, "sd", P, 0, CommandSd},
    {106, "show", P, 0, CommandShow},
    {107, "sn", P, 0, CommandSn},
    {108, "speech", P, 0, CommandSpeech},
    {109, "st", E, 0, CommandSt},
    {110, "store", P, 2, CommandStore},
    {111, "surplus", P, 0, CommandSurplus},
    {112, "swindle", P, 0, CommandSwindle},
    {113, "tags", P, 0, CommandTags},
    {114, "test", P, 2, CommandTest},
    {115, "time", P, 2, CommandTime},
    {116, "timebook", P, 0, CommandTimebook},
    {117, "timeleft", P, 0, CommandTimeleft},
    {118, "trace", P, 0, CommandTrace},
    {119, "tt", P, 0, CommandClockTest},
    {120, "undo", E, 2, CommandUndo},
    {121, "usage", P, 0, CommandUsage},
    {122, "variant", P, 2, CommandVariant},
    {123, "whisper", P, 0, CommandWhisper},
    {124, "wild", P, 0, CommandWild},
    {125, "white", P, 2, CommandWhite},
    {126, "xboard", P, 0, CommandXboard},
    {127, "winboard", P, 0, CommandXboard},
    {128, "?", P, 0, CommandMoveNow},
};

int FindCommandRow(const char* first_word, const char* second_word) {
  for (int i = 0; i < kCommandRows; i++) {
    const CommandRow& row = command_table[i];
    if (row.word == nullptr) {
      // A FEN position given as a bare line.
      int slashes = 0;
      // The first word still holds slashes only if the whole line had at least seven, because
      // SplitCommandLine otherwise splits at them.
      for (const char* c = first_word; *c != '\0'; c++) slashes += *c == '/';
      if (slashes > 3) return i;
      continue;
    }
    // "ed" is too short to open the board editor.
    if (row.handler == CommandEdit && std::strcmp(first_word, "ed") == 0) continue;
    // Book creation: "<output name> create ...".
    if (row.handler == CommandBook && std::strcmp(second_word, "create") == 0) return i;
    // The first row that fits ends the search, so an exact row placed early wins over a prefix row
    // for the same word.
    if (row.exact ? std::strcmp(row.word, first_word) == 0
                  : MatchesCommandWord(row.word, first_word))
      return i;
  }
  return -1;
}

namespace {

int InterpretLine(SearchBlock* block, int source) {
  SplitCommandLine(input_line);
  // Blank lines and "#" comments count as done, so the caller does not go on to treat them as
  // something other than a command.
  if (nargs == 0 || args[0][0] == '#') return kCommandDone;
  if (input_line[0] == '!') {
    // Only a line the user gives as a command reaches the shell; data files
    // never do, nor does an interface in xboard mode.
    if (!modes.xboard_mode && source != kFromData) {
      // Flushed first so that text already printed appears ahead of the shell command's own
      // output.
      std::fflush(stdout);
      int status = std::system(input_line + 1);
      (void)status;
    }
    return kCommandDone;
  }
  int index = FindCommandRow(args[0], args[1]);
  if (index < 0) return kNotCommand;
  const CommandRow& row = command_table[index];
  bool busy = shared->thinking || shared->pondering;
  // The handler is not called and the caller learns why. CommandTime is let through because it
  // takes clock reports during a search and makes its own busy test for the rest.
  if (busy && row.busy == kCommandBusy && row.handler != CommandTime) return kCommandBusy;
  if (busy && row.busy == kCommandAbort) {
    // The handler of an abort row does not run here either; for "new" only a pending flag is left
    // behind.
    if (row.handler == CommandNew) {
      modes.new_game_pending = 1;
      // As "new" itself does: an interface's new game has no depth limit.
      if (modes.xboard_mode) limits.search_depth_limit = 0;
    }
    // An interface's "force" during a search still holds from the engine's
    // next move on: the move found so far is played, then no more.
    if (row.handler == CommandForce && modes.xboard_mode) modes.force_mode = 1;
    return kCommandAbort;
  }
  // Saved because the handler may execute further lines, each of which sets this variable. The
  // outer handler must find its own source again when they return.
  int outer_source = running_line_source;
  running_line_source = source;
  int result = row.handler(block);
  running_line_source = outer_source;
  return result;
}

}  // namespace

int ExecuteCommand(SearchBlock* block) {
  int source = command_source;
  // The source holds for one line only. While the handler runs it is back to data, so a "!" line
  // that the handler executes in turn is ignored unless it goes through ExecuteCommandFrom with
  // another source.
  command_source = kFromData;
  int result = InterpretLine(block, source);
  command_source = source;
  return result;
}

int ExecuteCommandFrom(SearchBlock* block, int source) {
  int saved = command_source;
  // Names the source for this one call; ExecuteCommand reads it at once, and the earlier value
  // returns afterwards.
  command_source = source;
  int result = ExecuteCommand(block);
  command_source = saved;
  return result;
}

// Runs a command line of our own through the interpreter; the caller's line
// is put back afterwards.
int RunCommandText(SearchBlock* block, const char* format, ...) {
  char saved[kInputLineSize];
  std::memcpy(saved, input_line, sizeof saved);
  char text[kInputLineSize];
  va_list list;
  va_start(list, format);
  // Text longer than the buffer is cut, not written past its end.
  std::vsnprintf(text, sizeof text, format, list);
  va_end(list);
  SetInputLine(text);
  int result = ExecuteCommand(block);
  // Only the line is put back. args and nargs keep the words of the inner command, so the caller
  // must take what it needs from them before the call.
  std::memcpy(input_line, saved, sizeof saved);
  return result;
}
