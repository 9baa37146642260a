// A bounded, seeded soak of the command interpreter: a few thousand hostile
// lines (huge, negative and malformed numbers, long words and lines, FEN
// fragments, stray bytes, moves) go to the engine binary in console and in
// xboard mode, with one search thread and with two. The engine must take them all and end with
// "quit" and exit code 0: a sanitizer report (which ends the sanitizer build at once), a crash or a
// hang fails the test.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "driver/process.h"
#include "support/engine.h"

namespace {

constexpr uint32_t kSeed = 20261227;
constexpr int kLinesPerMode = 4000;

const char* const kNumbers[] = {
    "0",
    "1",
    "-1",
    "2",
    "7",
    "64",
    "65",
    "999999999",
    "99999999999",
    "-2147483648",
    "2147483647",
    "2147483648",
    "4294967296",
    "-4294967297",
    "1e999",
    "-1e999",
    "nan",
    "inf",
    "-0",
    "0x10",
    "1.5",
    "-2.5",
    "0.0001",
    "1:30",
    "99:99:99",
    "1:2:3:4:5",
    "5x",
    "+20",
    "--3",
    "1k",
    "3M",
    "48K",
    "-5m",
    "000000000000000000000000000000000001",
    "99999999999999999999999999999999999999999999",
};

// Sizes stay small when they are valid: the soak must not fill the machine.
const char* const kSizes[] = {"0",  "47K", "48K",         "1M",  "3m",           "16k",
                              "-5", "1e9", "99999999999", "abc", "99999999999M", ""};

const char* const kWords[] = {
    "on",      "off",   "long",    "short",   "check",       "onerep",  "mate",    "mindepth",
    "history", "value", "accept",  "decline", "offer",       "nooffer", "normal",  "tournament",
    "match",   "width", "random",  "trigger", "mask",        "reject",  "freq",    "eval",
    "learn",   "CAP",   "book",    "save",    "load",        "list",    "clear",   "AK",
    "GM",      "SP",    "+player", "-player", "*",           "time",    "nomoves", "sd",
    "1-0",     "0-1",   "1/2-1/2", "x",       "personality", "e4",      "Nf3",     "e2e4",
};

const char* const kMoves[] = {"e4",    "e5",   "Nf3",  "Nc6",  "e2e4",  "d7d5",  "O-O",
                              "O-O-O", "exd5", "e8=Q", "a1a8", "Zz9",   "Ke2",   "h2h4",
                              "??",    "!!",   "Bb5+", "0-0",  "e7e8q", "Qxf7#", "a9"};

const char* const kFens[] = {
    "8/8/8/8/8/8/8/8 w - -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "9/9/9/9/9/9/9/9 w",
    "////////",
    "k7/8/8/8/8/8/8/7K w - - 99999999999 -1",
    "4k3/8/8/8/8/8/8/4K2R b K",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8/8 w KQkq",
    "KKKKKKKK/8/8/8/8/8/8/kkkkkkkk w",
};

// Rows that read further lines themselves or run for long, the rows that
// end the program, and "logpath": a log directory that does not exist ends
// the program at the next new game, as it must when no game file can be
// written. The soak leaves them out.
bool LeftOut(const char* row) {
  const char* const rows[] = {"analyze", "bench", "perf", "perft", "tt",     "quit",
                              "end",     "edit",  "read", "reada", "logpath"};
  for (const char* word : rows)
    if (std::strcmp(word, row) == 0) return true;
  return false;
}

// Rows whose arguments name files or directories: those get plain words, so
// that nothing is written or read outside the engine's own directory.
bool TakesFileNames(const char* row) {
  const char* const rows[] = {"annotate",    "annotateh", "annotatet", "import",   "input",
                              "load",        "test",      "evtest",    "savegame", "savepos",
                              "log",         "logpath",   "perspath",  "bookpath", "tbpath",
                              "personality", "book",      "list",      "name",     "help"};
  for (const char* word : rows)
    if (std::strcmp(word, row) == 0) return true;
  return false;
}

bool TakesSizes(const char* row) {
  return std::strcmp(row, "hash") == 0 || std::strcmp(row, "hashp") == 0 ||
         std::strcmp(row, "cache") == 0 || std::strcmp(row, "adaptive") == 0;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  int Below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  template <size_t N>
  const char* Pick(const char* const (&pool)[N]) {
    return pool[Below(static_cast<int>(N))];
  }

  std::string PlainWord() {
    std::string word;
    const int length = 1 + Below(8);
    for (int i = 0; i < length; i++) word += static_cast<char>('a' + Below(26));
    return word;
  }

  // Printable bytes, tabs, carriage returns and bytes above 127; never a
  // line feed or a NUL.
  std::string Noise(int length) {
    std::string text;
    for (int i = 0; i < length; i++) {
      int c = Below(10) == 0 ? 128 + Below(128) : (Below(20) == 0 ? '\t' : 32 + Below(95));
      if (Below(50) == 0) c = '\r';
      text += static_cast<char>(c);
    }
    return text;
  }

  std::string Argument(const char* row) {
    const int kind = Below(10);
    if (TakesFileNames(row) && kind < 6) return PlainWord();
    if (TakesSizes(row)) return Pick(kSizes);
    if (kind < 7) return Pick(kNumbers);
    if (kind < 8) return Pick(kWords);
    if (kind < 9) return std::string(130 + Below(100), 'z');  // longer than a word buffer
    std::string noise = Noise(1 + Below(12));
    // File-taking rows never see "/" or "." that could lead outside.
    if (TakesFileNames(row))
      for (char& c : noise)
        if (c == '/' || c == '.' || c == '~') c = '_';
    return noise;
  }

  // One line, or none when the generated line would select a row left out.
  std::string Line(bool xboard) {
    const int kind = Below(100);
    if (kind < 12) return Pick(kMoves);
    if (kind < 16) return std::string(Below(2) ? "setboard " : "") + Pick(kFens);
    if (kind < 19) return Noise(Below(3) == 0 ? 520 + Below(200) : 1 + Below(60));
    if (kind < 21) return Below(2) ? "" : "# " + Noise(20);
    const CommandRow& row = command_table[Below(kCommandRows)];
    if (row.word == nullptr) return Pick(kFens);
    std::string word = row.word;
    // Sometimes a leading part of the word, as a user abbreviates.
    if (!row.exact && word.size() > 1 && Below(4) == 0) word.resize(1 + Below(word.size() - 1));
    std::string line = word;
    const int count = Below(7);
    for (int i = 0; i < count; i++) line += (Below(8) == 0 ? "=" : " ") + Argument(row.word);
    return line;
  }

 private:
  std::mt19937 random_;
};

// The row a line selects, as the interpreter splits it; null for none.
const char* SelectedRow(const std::string& line) {
  SplitCommandLine(line.c_str());
  if (nargs == 0) return nullptr;
  const int index = FindCommandRow(args[0], args[1]);
  return index < 0 ? nullptr : (command_table[index].word ? command_table[index].word : "fen");
}

// The lines of one run, with the search kept short: "sd 2" and "sn" come
// again after every line that could lift them.
std::string SoakText(uint32_t seed, bool xboard, bool two_threads) {
  Generator generator(seed);
  std::string text = "sd 2\nsn 20000\nst 0.05\n";
  // Two threads that split as often as they can: the ThreadSanitizer stage
  // runs this soak too.
  if (two_threads) text += "mt 2\nsmpmin 1\n";
  int lines = 0;
  while (lines < kLinesPerMode) {
    std::string line = generator.Line(xboard);
    // A "!" line would reach the shell at the console.
    if (!line.empty() && line[0] == '!') line[0] = '?';
    const char* row = SelectedRow(line);
    if (row && LeftOut(row)) continue;
    // The console run stays at the console.
    if (!xboard && row && (std::strcmp(row, "xboard") == 0 || std::strcmp(row, "winboard") == 0))
      continue;
    text += line + "\n";
    lines++;
    if (row && (std::strcmp(row, "sd") == 0 || std::strcmp(row, "depth") == 0 ||
                std::strcmp(row, "sn") == 0 || std::strcmp(row, "new") == 0 ||
                std::strcmp(row, "mt") == 0 || std::strcmp(row, "smpmt") == 0))
      text += "sd 2\nsn 20000\n";
  }
  return text + "quit\n";
}

TEST(CommandSoak, HostileLinesInConsoleAndXboardMode) {
  // A write to an engine that has died must fail, not end the test.
  signal(SIGPIPE, SIG_IGN);
  struct Mode {
    const char* name;
    std::vector<std::string> arguments;
    bool two_threads;
  } modes[] = {{"console", {}, false}, {"xboard", {"xboard"}, true}, {"console2", {}, true}};
  uint32_t seed = kSeed;
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    const std::string text = SoakText(seed++, !mode.arguments.empty(), mode.two_threads);
    EngineProcess engine;
    engine.Start(mode.arguments);
    // OSTRAK_SOAK_DUMP=<prefix> keeps the lines of each run for a replay.
    if (const char* dump = std::getenv("OSTRAK_SOAK_DUMP")) {
      FILE* f = std::fopen((std::string(dump) + mode.name).c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    const bool taken = engine.Feed(text, 120);
    EXPECT_TRUE(taken) << "the engine stopped taking input (a hang or a crash)";
    engine.CloseInput();
    const int code = engine.Wait(60);
    EXPECT_EQ(code, 0) << "exit code (-1: killed after a hang, or a signal); the last output:\n"
                       << engine.output().substr(
                              engine.output().size() > 3000 ? engine.output().size() - 3000 : 0);
  }
}

}  // namespace
