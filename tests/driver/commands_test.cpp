// The command words: which row a word selects, the busy answers, comments and
// shell lines.
#include "driver/commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/game.h"
#include "driver/command_output.h"
#include "driver/input.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

// The word of the row a line with these words selects, "" for none and
// "<fen>" for the FEN-position test.
std::string Selected(const char* first, const char* second = "") {
  int index = FindCommandRow(first, second);
  if (index < 0) return "";
  const CommandRow& row = command_table[index];
  return row.word ? row.word : "<fen>";
}

// Puts the line into the input buffer and gives back the interpreter's answer code. The default
// source is kFromData, from which shell lines are not run, so a test that names no source cannot
// start a program by accident.
int RunLine(const char* line, int source = kFromData) {
  SetInputLine(line);
  return ExecuteCommandFrom(shared->block[0], source);
}

TEST(CommandTable, HoldsTheRowsInTheirOrder) {
  // Counts only the rows with a word. The row without one is skipped before the number is
  // compared, so the numbers on both sides of it must follow each other with no gap.
  int numbered = 0;
  for (int i = 0; i < kCommandRows; i++) {
    if (command_table[i].word == nullptr) {
      // The FEN-position test stands between "setboard" and "score".
      EXPECT_STREQ(command_table[i - 1].word, "setboard");
      EXPECT_STREQ(command_table[i + 1].word, "score");
      continue;
    }
    EXPECT_EQ(command_table[i].number, ++numbered);
  }
  EXPECT_EQ(numbered, 128);
  EXPECT_STREQ(command_table[0].word, ".");
  EXPECT_STREQ(command_table[kCommandRows - 1].word, "?");
}

// Guards the order of the table. A new row that takes abbreviations and whose word begins with the
// word of a later row would catch that word first and fail here; "hash", for one, must still find
// its own row although "hashp" begins the same way.
TEST(CommandTable, EveryWordSelectsItsOwnRow) {
  for (int i = 0; i < kCommandRows; i++) {
    const CommandRow& row = command_table[i];
    if (row.word == nullptr) continue;
    SCOPED_TRACE(row.word);
    // The second word stays empty because "create" in that place selects the book row for a first
    // word that no earlier row takes.
    int selected = FindCommandRow(row.word, "");
    // Row 125 repeats "white" for its leading parts; the whole word is row 14's.
    if (row.number == 125)
      EXPECT_EQ(command_table[selected].number, 14);
    else
      EXPECT_EQ(selected, i);
  }
}

// A single letter goes to the first row in table order that accepts it as a leading part, so
// moving or adding a row can change what a letter does. "b" gives "batch" although "book" and
// "black" begin with it too.
TEST(CommandTable, OneLetterAbbreviations) {
  const char* table[][2] = {
      {"a", "accepted"}, {"b", "batch"},   {"c", "channel"},  {"d", "display"},  {"e", "easy"},
      {"f", "flip"},     {"g", "go"},      {"h", "history"},  {"i", "ics"},      {"k", "kibitz"},
      {"l", "learn"},    {"m", "move"},    {"n", "name"},     {"o", "operator"}, {"p", "perspath"},
      {"q", "quit"},     {"r", "random"},  {"s", "smpgroup"}, {"t", "title"},    {"u", "usage"},
      {"v", "variant"},  {"w", "whisper"}, {"x", "xboard"},
  };
  for (auto& c : table) EXPECT_EQ(Selected(c[0]), c[1]) << c[0];
}

// Each pair is a typed word and the row expected for it, with "" for none. Take "po", "pos" and
// "post": "po" is a leading part of "ponder", "pos" no longer fits "ponder" and "post" takes no
// abbreviation, and "post" typed in full finds its row.
TEST(CommandTable, LeadingPartsAndWholeWords) {
  const char* table[][2] = {
      // Whole-word rows take no abbreviation.
      {"bl", ""},
      {"black", "black"},
      {"pos", ""},
      {"po", "ponder"},
      {"post", "post"},
      {"dep", ""},
      {"fla", ""},
      {"fl", "flip"},
      {"hin", ""},
      {"pin", ""},
      {"und", ""},
      {"rem", ""},
      {"nopo", ""},
      {"prot", ""},
      {"playo", ""},
      {"bookw", "bookw"},
      {"boo", "bookpath"},
      {"book", "book"},
      {"st", "st"},
      {"sto", "store"},
      // The board editor needs more than "ed".
      {"ed", ""},
      {"edi", "edit"},
      // Leading parts select the first row in the order.
      {"whit", "white"},
      {"an", "analyze"},
      {"annotateh", "annotateh"},
      {"ha", "hard"},
      {"has", "hash"},
      {"hashp", "hashp"},
      {"en", "end"},
      {"ex", "exit"},
      {"ev", "evaluation"},
      {"sm", "smpgroup"},
      {"smpm", "smpmin"},
      {"per", "perspath"},
      {"perf", "perf"},
      {"re", "reduce"},
      {"rea", "read"},
      {"se", "search"},
      {"sh", "show"},
      {"ti", "title"},
      {"tim", "time"},
      {"timeb", "timebook"},
      {"wi", "wild"},
      {"win", "winboard"},
      // Case counts, and longer words than a row's select nothing.
      {"White", ""},
      {"Quit", ""},
      {"quitter", ""},
      {"e4", ""},
      {"Nf3", ""},
  };
  for (auto& c : table) EXPECT_EQ(Selected(c[0]), c[1]) << c[0];
}

// A position is recognised by its number of "/", not by being a full board: "8/8/8/k7/8" has four
// and is taken. "create" has to be the whole second word, as "created" selects nothing.
TEST(CommandTable, BookCreationAndFenLines) {
  EXPECT_EQ(Selected("mybook", "create"), "book");
  EXPECT_EQ(Selected("b", "create"), "batch");  // an earlier row still wins
  EXPECT_EQ(Selected("mybook", "created"), "");
  EXPECT_EQ(Selected("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"), "<fen>");
  EXPECT_EQ(Selected("8/8/8/k7/8"), "<fen>");
  EXPECT_EQ(Selected("8/8/8/k7"), "");  // three "/" are not enough
  EXPECT_EQ(Selected("setboard"), "setboard");
}

// The row's word comes first and the typed text second. Swapping the two would accept "displays"
// and refuse "disp".
TEST(MatchesCommandWord, LeadingPartsOnly) {
  EXPECT_TRUE(MatchesCommandWord("display", "display"));
  EXPECT_TRUE(MatchesCommandWord("display", "disp"));
  EXPECT_FALSE(MatchesCommandWord("display", "displays"));
  EXPECT_FALSE(MatchesCommandWord("display", "play"));
  EXPECT_FALSE(MatchesCommandWord("display", "Disp"));
}

// The search flags and modes are globals of this process, so TearDown clears the flags to keep
// later tests from finding a busy engine. It does not restore xboard_mode or force_mode; a test
// that changes those puts them back itself.
class BusyCommands : public testing::Test {
 protected:
  void SetUp() override {
    modes.xboard_mode = 0;
    modes.new_game_pending = 0;
  }
  void TearDown() override {
    shared->thinking = 0;
    shared->pondering = 0;
    modes.new_game_pending = 0;
  }
};

TEST_F(BusyCommands, RowsMarkedBusyAnswerWithoutRunning) {
  // The first pass sets only thinking and the second only pondering, so each flag has to bring the
  // busy answer without the other.
  for (int flag = 0; flag < 2; flag++) {
    shared->thinking = flag == 0;
    shared->pondering = flag == 1;
    for (int i = 0; i < kCommandRows; i++) {
      const CommandRow& row = command_table[i];
      if (row.busy == 0 || row.handler == CommandTime) continue;
      // The row without a word is reached by typing a position. Its last rank k1K5 fills eight
      // files: king, one empty, king, five empty.
      std::string line = row.word ? row.word : "8/8/8/8/8/8/8/k1K5";
      if (row.word == nullptr) line += " w - -";  // seven "/" keep the board whole
      SCOPED_TRACE(line);
      // Cleared for each row, or the 1 left by "new" would be blamed on the rows after it.
      modes.new_game_pending = 0;
      EXPECT_EQ(RunLine(line.c_str()), row.busy);
      EXPECT_EQ(modes.new_game_pending, row.handler == CommandNew ? 1 : 0);
    }
  }
}

TEST_F(BusyCommands, NewFromAnInterfaceDuringASearchLiftsTheDepthLimit) {
  shared->thinking = 1;
  modes.xboard_mode = 1;
  // A limit other than zero must stand here first, otherwise the zero expected below would show
  // nothing.
  limits.search_depth_limit = 5;
  EXPECT_EQ(RunLine("new"), kCommandAbort);
  EXPECT_EQ(modes.new_game_pending, 1);
  EXPECT_EQ(limits.search_depth_limit, 0);
  modes.xboard_mode = 0;
}

// The answer is kCommandAbort in both modes, so only force_mode tells whether the command was
// remembered.
TEST_F(BusyCommands, ForceFromAnInterfaceHoldsAfterTheSearch) {
  shared->thinking = 1;
  modes.force_mode = 0;
  EXPECT_EQ(RunLine("force"), kCommandAbort);
  EXPECT_EQ(modes.force_mode, 0);  // at the console nothing is done
  modes.xboard_mode = 1;
  EXPECT_EQ(RunLine("force"), kCommandAbort);
  EXPECT_EQ(modes.force_mode, 1);
  modes.xboard_mode = 0;
  modes.force_mode = 0;
}

TEST_F(BusyCommands, AbbreviationsOfBusyRowsAreBusyToo) {
  shared->thinking = 1;
  EXPECT_EQ(RunLine("an"), kCommandBusy);
  EXPECT_EQ(RunLine("ne"), kCommandAbort);
  EXPECT_EQ(RunLine("mt 2"), kCommandAbort);
  EXPECT_EQ(RunLine("smpmt 2"), kCommandAbort);
  EXPECT_EQ(RunLine("fo"), kCommandAbort);
}

// The marker file is the evidence that a shell line ran: ShellLine creates it with touch and
// ShellRan looks for it. A test that checks more than one line must delete it in between.
class Interpreter : public testing::Test {
 protected:
  void SetUp() override {
    modes.xboard_mode = 0;
    directory = MakeScratchDirectory("shell");
    // With an empty directory name the marker would be "/ran" in the root directory, so the test
    // stops here.
    ASSERT_FALSE(directory.empty());
    marker = directory + "/ran";
  }
  void TearDown() override {
    modes.xboard_mode = 0;
    std::remove(marker.c_str());
  }
  bool ShellRan() { return access(marker.c_str(), F_OK) == 0; }
  std::string ShellLine() { return "!touch " + marker; }
  std::string directory, marker;
};

TEST_F(Interpreter, CommentsAndEmptyLines) {
  EXPECT_EQ(RunLine(""), kCommandDone);
  EXPECT_EQ(RunLine("   \t "), kCommandDone);
  EXPECT_EQ(RunLine("# quit"), kCommandDone);
  EXPECT_EQ(RunLine("   #quit"), kCommandDone);
  EXPECT_EQ(RunLine("#"), kCommandDone);
}

TEST_F(Interpreter, WordsThatAreNoCommand) {
  EXPECT_EQ(RunLine("e4"), kNotCommand);
  EXPECT_EQ(RunLine("White"), kNotCommand);
  EXPECT_EQ(RunLine("ed"), kNotCommand);
  EXPECT_EQ(RunLine("bl"), kNotCommand);
}

// "." and "random" are words of rows in the table, so with xboard_mode at 0 their kNotCommand
// comes from the row's own answer and not from a failed lookup.
TEST_F(Interpreter, AnswersThatDependOnXboardMode) {
  const char* words[] = {".", "beep", "bogus", "random", "bk"};
  for (const char* word : words) EXPECT_EQ(RunLine(word), kNotCommand) << word;
}

TEST_F(Interpreter, ShellLinesRunOnlyFromCommandSources) {
  struct Case {
    int source;
    int xboard;
    bool runs;
  } cases[] = {
      {kFromStandardInput, 0, true}, {kFromArgument, 0, true}, {kFromRcFile, 0, true},
      {kFromInputFile, 0, true},     {kFromData, 0, false},    {kFromStandardInput, 1, false},
      {kFromRcFile, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.source << " xboard " << c.xboard);
    // A marker left by the case before would count as a run of this one.
    std::remove(marker.c_str());
    modes.xboard_mode = c.xboard;
    // A shell line that is refused also answers kCommandDone, so the answer cannot show whether it
    // ran; only the marker can.
    EXPECT_EQ(RunLine(ShellLine().c_str(), c.source), kCommandDone);
    EXPECT_EQ(ShellRan(), c.runs);
  }
}

TEST_F(Interpreter, OnlyTheFirstCharacterMakesAShellLine) {
  // Blanks before "#" are skipped, but a blank before "!" is not: the line is then looked up as
  // the word "!touch", which no row has.
  std::string line = " " + ShellLine();
  EXPECT_EQ(RunLine(line.c_str(), kFromStandardInput), kNotCommand);
  EXPECT_FALSE(ShellRan());
}

TEST_F(Interpreter, TheSourceHoldsForOneLineOnly) {
  // ExecuteCommand has no source argument, so the source is set by hand. It is still standard
  // input after the line, and must go back to kFromData before other tests run.
  command_source = kFromStandardInput;
  SetInputLine("# comment");
  EXPECT_EQ(ExecuteCommand(shared->block[0]), kCommandDone);
  EXPECT_EQ(command_source, kFromStandardInput);
  command_source = kFromData;
  // A plain call after that is data again.
  EXPECT_EQ(RunLine(ShellLine().c_str()), kCommandDone);
  EXPECT_FALSE(ShellRan());
}

TEST_F(Interpreter, OverlongLinesAndWordsAreCut) {
  // 3003 characters go in. The line keeps one byte less than its buffer, and the argument one byte
  // less than its own, which leaves room for the terminating zero.
  std::string line = "sd " + std::string(3000, '7');
  SetInputLine(line.c_str());
  EXPECT_EQ(std::strlen(input_line), size_t(kInputLineSize - 1));
  SplitCommandLine(input_line);
  ASSERT_EQ(nargs, 2);
  EXPECT_EQ(std::strlen(args[1]), size_t(kArgumentSize - 1));
  std::string words;
  for (int i = 0; i < 300; i++) words += "w ";
  // 300 words are given and the count stops at 255.
  EXPECT_EQ(SplitCommandLine(words.c_str()), 255);
}

}  // namespace
