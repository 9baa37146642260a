// Help pages, the settings summary, command files, game and position files,
// opponent lists and player names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "book/settings.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/claims.h"
#include "driver/command_output.h"
#include "driver/input.h"
#include "driver/process.h"
#include "driver/settings.h"
#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

// The position as "savepos" writes it, without the leading word.
std::string Fen() {
  std::string text = Output("savepos");
  const std::string head = "setboard ";
  size_t end = text.find('\n');
  if (text.rfind(head, 0) != 0 || end == std::string::npos) return "?" + text;
  return text.substr(head.size(), end - head.size());
}

// Commands run in a scratch working directory with a fresh game and a
// game-history file of their own.
class InfoCommands : public testing::Test {
 protected:
  void SetUp() override {
    ResetGameModes();
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    directory = MakeScratchDirectory("info");
    ASSERT_FALSE(directory.empty());
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    saved_history = history_file;
    history_file = std::tmpfile();
    ASSERT_NE(history_file, nullptr);
    saved_primary_moves = shared->primary_moves;
    saved_secondary_moves = shared->secondary_moves;
    shared->primary_moves = 60;
    shared->secondary_moves = 30;
    NewGame();
  }
  void TearDown() override {
    if (input_stream != stdin) std::fclose(input_stream);
    SetInputStream(stdin, kFromStandardInput);
    ClearInputBuffer();
    std::fclose(history_file);
    history_file = saved_history;
    shared->primary_moves = saved_primary_moves;
    shared->secondary_moves = saved_secondary_moves;
    for (char* tag : {pgn_event, pgn_site, pgn_round}) CopyText(tag, kPgnTagSize, "?");
    CopyText(pgn_white, kPgnTagSize, "unknown");
    CopyText(pgn_black, kPgnTagSize, "Ostrak 20.14");
    CopyText(pgn_result, kPgnTagSize, "*");
    NewGame();
    EXPECT_EQ(chdir(cwd), 0);
    std::system(("rm -rf '" + directory + "'").c_str());
  }
  static void NewGame() {
    game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    game.wtm = 1;
    shared->move_number = 1;
  }
  void Write(const std::string& name, const std::string& text) { WriteWholeFile(name, text); }

  std::string directory;
  char cwd[4096];
  FILE* saved_history = nullptr;
  int saved_primary_moves = 0, saved_secondary_moves = 0;
};

// ---------------------------------------------------------------------------
// help

class Help : public InfoCommands {
 protected:
  // Answers to the "<return> for more..." prompts come from a command file.
  void Answers(const std::string& text) {
    Write("answers", text);
    SetInputStream(std::fopen("answers", "r"), kFromInputFile);
  }
  std::string NextInputLine() {
    char line[kInputLineSize];
    return TakeInputLine(1, line) > 0 ? line : "<none>";
  }
};

TEST_F(Help, NoHelpFile) {
  EXPECT_EQ(Output("help"), "ERROR.  Unable to open \"ostrak.hlp\" -- help unavailable\n");
}

TEST_F(Help, PagesOfTwentyThreeLinesFromTheTopToTheFirstEnd) {
  std::string file, expected;
  for (int i = 1; i <= 50; i++) {
    file += "line " + std::to_string(i) + "\n";
    expected += "line " + std::to_string(i) + "\n";
    if (i % 23 == 0) expected += "<return> for more...";
  }
  file += "<end>\n<level>\nlevel text\n<end>\n";
  Write("ostrak.hlp", file);
  Answers("\nsecond answer\nthird\n");
  EXPECT_EQ(Output("help"), expected);
  // One line of input was taken per page break.
  EXPECT_EQ(NextInputLine(), "third");
}

TEST_F(Help, Topics) {
  Write("ostrak.hlp",
        "top\n<end>\n<test suites>\ntest text\n  second line\n<end>\n"
        "<st>\nst text\n<end>\nnot shown\n");
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"help test", "test text\n  second line\n"},
      {"help suites", "test text\n  second line\n"},  // any part of the header line
      {"help st", "test text\n  second line\n"},      // the first header that holds it
      {"help <st", "st text\n"},
      {"help level", "Sorry, no help available for \"level\"\n"},
      {"help top", "Sorry, no help available for \"top\"\n"},  // text lines are no headers
  };
  for (const auto& c : cases) EXPECT_EQ(Output(c.line), c.shown) << c.line;
}

// Every topic of the engine's own help file is found by its word.
TEST_F(Help, TheShippedHelpFile) {
  std::string text = ReadWholeFile(TestDataPath("../../ostrak.hlp"));
  ASSERT_FALSE(text.empty());
  Write("ostrak.hlp", text);
  std::string top = Output("help");
  EXPECT_EQ(top, text.substr(0, text.find("<end>\n")));
  EXPECT_EQ(top.find("<return> for more..."), std::string::npos);
  size_t at = 0;
  int topics = 0;
  while ((at = text.find("\n<", at)) != std::string::npos) {
    at += 2;
    size_t end = text.find('>', at);
    std::string word = text.substr(at, end - at);
    if (word == "end") continue;
    topics++;
    std::string shown = Output("help " + word);
    // A topic's text starts with its command word.
    EXPECT_EQ(shown.rfind(word, 0), 0u) << word << ":\n" << shown;
  }
  EXPECT_GT(topics, 20);
}

// Every word of the command table has a topic in the shipped help file, and
// the topic its word finds is the one that shows that word.
TEST_F(Help, EveryCommandHasHelp) {
  std::string text = ReadWholeFile(TestDataPath("../../ostrak.hlp"));
  ASSERT_FALSE(text.empty());
  Write("ostrak.hlp", text);
  for (const CommandRow& row : command_table) {
    if (row.word == nullptr) continue;
    const std::string word = row.word;
    SCOPED_TRACE(word);
    std::string shown = Output("help " + word);
    EXPECT_EQ(shown.find("Sorry, no help available"), std::string::npos) << shown;
    // The word heads one of the topic's lines ("book", "book on|off", ...).
    bool heads = false;
    for (size_t at = 0; at != std::string::npos && !heads;
         at = shown.find('\n', at) == std::string::npos ? std::string::npos
                                                        : shown.find('\n', at) + 1) {
      heads = shown.compare(at, word.size(), word) == 0 &&
              (at + word.size() == shown.size() ||
               std::strchr(" ,\n<", shown[at + word.size()]) != nullptr);
    }
    EXPECT_TRUE(heads) << shown;
  }
}

// ---------------------------------------------------------------------------
// info

TEST_F(InfoCommands, InfoShowsTheTimeControlInItsThreeForms) {
  SharedState* s = shared;
  const int saved[] = {s->sudden_death,    s->primary_moves,  s->primary_time,
                       s->secondary_moves, s->secondary_time, s->increment};
  const struct {
    int sudden_death, primary_moves, primary_time, secondary_moves, secondary_time, increment;
    const char* lines;
  } cases[] = {
      {0, 40, 30000 + 1500, 20, 60000, 0,
       "40 moves/5 minutes 15 seconds primary time control\n"
       "20 moves/10 minutes 0 seconds secondary time control\n"},
      {1, 1000, 30000, 30, 90000, 9000,
       " game/5 minutes primary time control\nincrement 90 seconds.\n"},
      {2, 40, 120000, 30, 60000, 0,
       "40 moves/20 minutes primary time control\ngame/10 minutes secondary time control\n"},
  };
  for (const auto& c : cases) {
    shared->sudden_death = c.sudden_death;
    shared->primary_moves = c.primary_moves;
    shared->primary_time = c.primary_time;
    shared->secondary_moves = c.secondary_moves;
    shared->secondary_time = c.secondary_time;
    shared->increment = c.increment;
    std::string text = Output("info");
    EXPECT_EQ(text.rfind("Ostrak version 20.14\nhash table memory =      ", 0), 0u) << text;
    EXPECT_NE(text.find("bytes.\n" + std::string(c.lines) + "frequency (freq)......"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nCAP (CAP score)..............."), std::string::npos) << text;
  }
  s->sudden_death = saved[0];
  s->primary_moves = saved[1];
  s->primary_time = saved[2];
  s->secondary_moves = saved[3];
  s->secondary_time = saved[4];
  s->increment = saved[5];
}

// ---------------------------------------------------------------------------
// input and exit, in this process

TEST_F(InfoCommands, InputAndExitMessages) {
  EXPECT_EQ(Output("input"), "usage:  input <filename>\n");
  EXPECT_EQ(Output("input missing.txt"), "file does not exist.\n");
  EXPECT_EQ(input_stream, stdin);
  Write("a;b=c", "one\ntwo\nthree\n");
  // ";" stays in the name, "=" separates it from the word.
  EXPECT_EQ(Output("input=a;b"), "file does not exist.\n");
  mkdir("dir", 0755);
  Write("dir/cmds", "one\ntwo\nthree\n");
  // Named by a line of a data file, the file is data too: its "!" lines
  // never reach the shell.
  EXPECT_EQ(Output("input dir/cmds"), "");
  EXPECT_EQ(input_stream_source, kFromData);
  // Named by a line the user typed, it is a command file.
  command_source = kFromStandardInput;
  EXPECT_EQ(Output("input dir/cmds"), "");
  command_source = kFromData;
  EXPECT_NE(input_stream, stdin);
  EXPECT_EQ(input_stream_source, kFromInputFile);
  char line[kInputLineSize];
  ASSERT_EQ(TakeInputLine(1, line), 1);
  EXPECT_STREQ(line, "one");
  // "exit" closes the file and drops what was read of it.
  EXPECT_EQ(Output("exit"), "\n");
  EXPECT_EQ(input_stream, stdin);
  EXPECT_EQ(input_stream_source, kFromStandardInput);
  EXPECT_EQ(pending_input[0], '\0');
  // In analysis mode "exit" is left to the analysis loop.
  modes.analyze_mode = 1;
  CapturedRun run = RunCaptured("exit");
  modes.analyze_mode = 0;
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.text, "");
}

TEST_F(InfoCommands, ExitWithoutAFileStillEmptiesThePendingInput) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  int saved_stdin = dup(0);
  ASSERT_EQ(dup2(ends[0], 0), 0);
  close(ends[0]);
  SetInputStream(stdin, kFromStandardInput);
  ASSERT_EQ(write(ends[1], "first\nsecond\n", 13), 13);
  char line[kInputLineSize];
  ASSERT_EQ(TakeInputLine(1, line), 1);
  EXPECT_STREQ(line, "first");
  EXPECT_EQ(Output("exit"), "\n");
  EXPECT_EQ(pending_input[0], '\0');
  close(ends[1]);
  EXPECT_EQ(TakeInputLine(1, line), -1);  // "second" is gone
  dup2(saved_stdin, 0);
  close(saved_stdin);
  standard_input_ended = 0;
}

// ---------------------------------------------------------------------------
// read and reada

const char* const kRuyLopez = "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq";

TEST_F(InfoCommands, ReadPlaysAGameFileFromTheStart) {
  Write("game.pgn",
        "[Event \"Club\"]\n[White \"A\"]\n[Black \"B\"]\n\n"
        "1. e4 e5 2. Nf3 {a comment} Nc6 (2... d6 3. d4) 3. Bb5 a6 1-0\n");
  // Something played before is replaced by the game of the file.
  ApplyGameMove(shared->block[0], ParseMoveText(shared->block[0], "d4", 0, 1, 1, 0), 1);
  game.wtm = 0;
  game.ponder_move = 123;
  game.last_pv.pathl = 3;
  std::string text = Output("read game.pgn");
  EXPECT_EQ(text,
            "e4 e5 Nf3 Nc6 Bb5 a6 NOTICE: 57 moves to next time control\n"
            "\n");
  EXPECT_EQ(Fen(), kRuyLopez);
  EXPECT_EQ(game.wtm, 1);
  EXPECT_EQ(shared->move_number, 4);
  EXPECT_EQ(shared->moves_to_control, 57);
  EXPECT_EQ(shared->root_wtm, 0);
  EXPECT_EQ(game.ponder_move, 0u);
  EXPECT_EQ(game.last_pv.pathl, 0);
  EXPECT_STREQ(pgn_event, "Club");
  // The moves are in the game-history file, so a take-back replays them.
  char record[16];
  ReadHistoryRecord(4, record, sizeof record);
  EXPECT_STREQ(record, "Bb5");
  Output("reset 3");
  EXPECT_EQ(Fen(), "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq");
}

// A position set up before does not become the start of the game read,
// and its side to move does not carry over.
TEST_F(InfoCommands, ReadAfterSetboardStartsFromTheInitialPosition) {
  Write("short.pgn", "1. e4 e5 2. Nf3 *\n");
  Output("setboard 4k3/8/8/8/8/8/8/4K2R b K -");
  ASSERT_EQ(game.wtm, 0);
  EXPECT_EQ(Output("read short.pgn"), "e4 e5 Nf3 NOTICE: 59 moves to next time control\n\n");
  EXPECT_EQ(Fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq");
  EXPECT_EQ(game.wtm, 0);
  EXPECT_EQ(shared->move_number, 2);
  EXPECT_STREQ(game.start_fen, "");
  // A take-back replays the game from the standard start.
  Output("reset 1");
  EXPECT_EQ(Fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
}

TEST_F(InfoCommands, ReadOfTwoGamesPlaysBothOneAfterTheOther) {
  Write("two.pgn",
        "[Event \"one\"]\n\n1. e4 e5 1/2-1/2\n\n[Event \"two\"]\n\n1. Nf3 Nc6 2. Bb5 a6 *\n");
  std::string text = Output("read two.pgn");
  EXPECT_EQ(text.rfind("e4 e5 Nf3 Nc6 Bb5 a6 NOTICE", 0), 0u) << text;
  EXPECT_EQ(Fen(), kRuyLopez);
}

TEST_F(InfoCommands, ReadaContinuesAndEightMovesMakeALine) {
  Write("start.pgn", "1. e4 e5 2. Nf3 Nc6\n");
  Write("more.pgn", "Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8 d4 Nbd7\n");
  Output("read start.pgn");
  std::string text = Output("reada more.pgn");
  EXPECT_EQ(text.rfind("Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O \nh3 Nb8 d4 Nbd7 NOTICE", 0),
            0u)
      << text;
  EXPECT_EQ(Fen(), "r1bq1rk1/2pnbppp/p2p1n2/1p2p3/3PP3/1BP2N1P/PP3PP1/RNBQR1K1 w -");
  EXPECT_EQ(shared->move_number, 11);
}

TEST_F(InfoCommands, ReadSkipsWhatIsNoLegalMove) {
  Write("bad.pgn", "1. e4 Nf3 e5 Ke3 2. Nf3\n");
  Output("read bad.pgn");
  EXPECT_EQ(Fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq");
}

TEST_F(InfoCommands, ReadMessages) {
  EXPECT_EQ(Output("read none.pgn"), "file none.pgn does not exist.\n");
  Write("tags.pgn", "[Event \"only\"]\n[Site \"tags\"]\n");
  shared->moves_to_control = 9;
  // A file of tags alone ends the row without the notice.
  EXPECT_EQ(Output("read tags.pgn"), "");
  EXPECT_EQ(shared->moves_to_control, 9);
  shared->thinking = 1;
  EXPECT_EQ(RunCaptured("read tags.pgn").result, 2);
  EXPECT_EQ(RunCaptured("reada tags.pgn").result, 2);
  shared->thinking = 0;
}

// Typed moves come from the input layer; "exit" ends them.
TEST_F(InfoCommands, ReadAtTheConsoleEndsOnExit) {
  Write("typed", "e4\ne5 Nf3\nexit\nnext line\n");
  SetInputStream(std::fopen("typed", "r"), kFromInputFile);
  std::string text = Output("read");
  EXPECT_EQ(text,
            "type \"exit\" to terminate.\nread.White(1): read.Black(1): read.White(2): "
            "read.Black(2): NOTICE: 59 moves to next time control\n");
  EXPECT_EQ(Fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq");
  // The line after "exit" is still there for the main loop.
  char line[kInputLineSize];
  ASSERT_EQ(TakeInputLine(1, line), 1);
  EXPECT_STREQ(line, "next line");
}

// ---------------------------------------------------------------------------
// load

TEST_F(InfoCommands, LoadSetsUpThePositionAfterItsTitle) {
  Write("positions",
        "title first problem\nsetboard 4k3/8/8/8/8/8/8/4K2R w K\nexit\n"
        "title second problem\r\n# a comment\nsolution Qh7\n"
        "setboard 6k1/5ppp/8/8/8/8/8/R5K1 b -\nexit\n");
  EXPECT_EQ(Output("load positions second"), "");
  EXPECT_EQ(Fen(), "6k1/5ppp/8/8/8/8/8/R5K1 b -");
  EXPECT_EQ(Output("load positions first"), "");
  EXPECT_EQ(Fen(), "4k3/8/8/8/8/8/8/4K2R w K");
  // A title that no "title" line holds changes nothing.
  EXPECT_EQ(Output("load positions third"), "");
  EXPECT_EQ(Fen(), "4k3/8/8/8/8/8/8/4K2R w K");
  EXPECT_EQ(Output("load positions"), "usage:  input <filename> title\n");
  EXPECT_EQ(Output("load nowhere first"), "file does not exist.\n");
}

// ---------------------------------------------------------------------------
// list and name

class Opponents : public InfoCommands {
 protected:
  void SetUp() override {
    InfoCommands::SetUp();
    for (const char* list : {"AK", "B", "C", "GM", "IM", "SP"})
      Output(std::string("list ") + list + " clear");
    saved_book_path = book_path;
    saved_personality_path = personality_path;
    CopyText(book_path, sizeof book_path, directory.c_str());
    CopyText(personality_path, sizeof personality_path, directory.c_str());
    modes.kibitz_level = 0;
    usage_percent = 0;
    shared->computer_opponent = 0;
    book_width = 5;
    accept_draws = 0;
    resign_score = 9;
    resign_count = 5;
    draw_count = 5;
  }
  void TearDown() override {
    for (const char* list : {"AK", "B", "C", "GM", "IM", "SP"})
      Output(std::string("list ") + list + " clear");
    CopyText(book_path, sizeof book_path, saved_book_path.c_str());
    CopyText(personality_path, sizeof personality_path, saved_personality_path.c_str());
    RestoreNormalBookFile();
    shared->computer_opponent = 0;
    modes.kibitz_level = 0;
    book_width = 5;
    accept_draws = 1;
    resign_score = 9;
    resign_count = 5;
    draw_count = 5;
    InfoCommands::TearDown();
  }
  std::string saved_book_path, saved_personality_path;
};

TEST_F(Opponents, AddShowRemoveAndClear) {
  EXPECT_EQ(Output("list GM +player7 +player8"),
            "player7 added to GM list.\nplayer8 added to GM list.\n");
  EXPECT_EQ(Output("list GM +player7"),
            "Warning: player7 is already in GM list.\nplayer7 added to GM list.\n");
  EXPECT_EQ(Output("list GM"), "GM List:\nplayer7\nplayer8\nplayer7\n");
  EXPECT_EQ(Output("list GM -player7 -nobody"), "player7 removed from GM list.\n");
  // The freed slot is the first one taken again.
  Output("list GM +player9");
  EXPECT_EQ(Output("list GM"), "GM List:\nplayer9\nplayer8\nplayer7\n");
  EXPECT_EQ(Output("list GM clear"), "");
  EXPECT_EQ(Output("list GM"), "GM List:\n");
  // Items are separated by blanks, tabs and ";" only.
  EXPECT_EQ(Output("list IM +a;+b=c\t+d/e"),
            "a added to IM list.\nb=c added to IM list.\nd/e added to IM list.\n");
}

TEST_F(Opponents, ListErrors) {
  const char* const usage = "usage:  list AK|B|C|GM|IM|P|SP +name1 -name2 etc\n";
  EXPECT_EQ(Output("list P +x"), usage);
  EXPECT_EQ(Output("list gm +x"), usage);
  EXPECT_EQ(Output("list"), usage);
  // An item without its flag is skipped and the rest is done.
  EXPECT_EQ(Output("list C bob +carl book x"),
            "error, name must be preceeded by +/- flag.\ncarl added to C list.\n"
            "error, name must be preceeded by +/- flag.\n"
            "error, name must be preceeded by +/- flag.\n");
  for (int group = 0; group < 4; group++) {
    std::string add;
    for (int i = 0; i < 32; i++) add += " +p" + std::to_string(group * 32 + i);
    Output("list B" + add);
  }
  EXPECT_EQ(Output("list B +one-more"), "ERROR!  B list is full at 128 entries\n");
  EXPECT_EQ(CountOccurrences(Output("list B"), "\n"), 129);
}

TEST_F(Opponents, SpecialPlayersBooksAndPersonalities) {
  Write("p7book.bin", "book");
  Write("p7.opf", "# personality\n");
  std::string book = directory + "/p7book.bin";
  std::string personality = directory + "/p7.opf";
  EXPECT_EQ(Output("list SP +player7 book p7book personality p7"), "player7 added to SP list.\n");
  EXPECT_EQ(Output("list SP"),
            "SP List:\nplayer7  book=" + book + "  personality=" + personality + "\n");
  // A file that does not open ends the command.
  EXPECT_EQ(Output("list SP +player8 book nobook +player9"),
            "player8 added to SP list.\nERROR  book file " + directory +
                "/nobook.bin can not be opened\n");
  EXPECT_EQ(Output("list SP +player10 personality p7.opf"), "player10 added to SP list.\n");
  EXPECT_EQ(Output("list SP"), "SP List:\nplayer7  book=" + book + "  personality=" + personality +
                                   "\nplayer8\nplayer10  personality=" + personality + "\n");
  // A player added where a removed one stood gets none of its files.
  Output("list SP -player7 +player11");
  EXPECT_EQ(Output("list SP"),
            "SP List:\nplayer11\nplayer8\nplayer10  personality=" + personality + "\n");
}

TEST_F(Opponents, NameSetsTheTagsAndTheOpponentSettings) {
  Output("list GM +player7 +Player8");
  Output("list AK +player7 +kib");
  Output("list C +deep");
  Output("list IM +master");
  game.wtm = 1;
  EXPECT_EQ(Output("name Player7"),
            "Ostrak 20.14 vs Player7\nplaying a GM!\n"
            "tellicsnoalias kibitz Hello from Ostrak v20.14! (1 cpus)\n");
  EXPECT_STREQ(pgn_white, "Player7");
  EXPECT_STREQ(pgn_black, "Ostrak 20.14");
  EXPECT_EQ(book_width, 3);
  EXPECT_EQ(accept_draws, 1);
  EXPECT_EQ(resign_score, 6);
  EXPECT_EQ(resign_count, 4);
  EXPECT_EQ(draw_count, 4);
  EXPECT_EQ(modes.kibitz_level, 0);  // the GM list comes after the AK list

  // Entries with capitals never match.
  game.wtm = 0;
  EXPECT_EQ(Output("name Player8"),
            "Ostrak 20.14 vs Player8\n"
            "tellicsnoalias kibitz Hello from Ostrak v20.14! (1 cpus)\n");
  EXPECT_STREQ(pgn_black, "Player8");
  EXPECT_STREQ(pgn_white, "Ostrak 20.14");

  Output("name kib");
  EXPECT_EQ(modes.kibitz_level, 4);
  usage_percent = 20;
  EXPECT_NE(Output("name DEEP").find("playing a computer!\n"), std::string::npos);
  EXPECT_EQ(usage_percent, 0);
  EXPECT_EQ(shared->computer_opponent, 1);
  EXPECT_EQ(book_width, 1);
  resign_score = 12;
  EXPECT_NE(Output("name master").find("playing an IM!\n"), std::string::npos);
  EXPECT_EQ(book_width, 4);
  EXPECT_EQ(resign_score, 9);
  EXPECT_EQ(resign_count, 5);
  EXPECT_EQ(draw_count, 4);

  EXPECT_EQ(Output("name"), "usage:  name <name>\n");
}

TEST_F(Opponents, NameInTournamentModeOnlySetsTheTags) {
  Output("list GM +player7");
  modes.tournament_mode = 1;
  game.wtm = 1;
  EXPECT_EQ(Output("name player7"),
            "Ostrak 20.14 vs player7\n"
            "tellicsnoalias kibitz Hello from Ostrak v20.14! (1 cpus)\n");
  modes.tournament_mode = 0;
  EXPECT_STREQ(pgn_white, "player7");
  EXPECT_EQ(book_width, 5);
  EXPECT_EQ(resign_count, 5);
}

TEST_F(Opponents, ASpecialPlayersBookServesUntilTheNormalBookIsBack) {
  Write("p7book.bin", "special");
  Write("gone.bin", "x");
  FILE* normal = std::tmpfile();
  FILE* kept = book_file;
  book_file = normal;
  Output("list SP +player7 book p7book");
  Output("list SP +player8 book gone");
  std::remove("gone.bin");
  std::string text = Output("name player7");
  EXPECT_NE(text.find("playing a special player!\n"), std::string::npos) << text;
  ASSERT_NE(book_file, normal);
  ASSERT_NE(book_file, nullptr);
  char bytes[8] = {};
  EXPECT_EQ(std::fread(bytes, 1, 7, book_file), 7u);
  EXPECT_STREQ(bytes, "special");
  // A book that no longer opens keeps the one in use.
  FILE* special = book_file;
  text = Output("name player8");
  EXPECT_NE(text.find("Error!  unable to open " + directory + "/gone.bin for player player8.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(book_file, special);
  RestoreNormalBookFile();
  EXPECT_EQ(book_file, normal);
  RestoreNormalBookFile();
  EXPECT_EQ(book_file, normal);
  book_file = kept;
  std::fclose(normal);
}

TEST_F(Opponents, ASpecialPlayersPersonalityIsLoaded) {
  Write("p7.opf", "# a personality of no terms\n");
  Output("list SP +player7 personality p7");
  std::string text = Output("name player7");
  EXPECT_NE(text.find("playing a special player!\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Loading personality file " + directory + "/p7.opf"), std::string::npos)
      << text;
}

// ---------------------------------------------------------------------------
// Command files run by the engine's main loop.

const char* const kFenA = "4k3/8/8/8/8/8/8/4K2R b K";
const char* const kFenB = "6k1/5ppp/8/8/8/8/8/R5K1 w -";

TEST(CommandFiles, AnInputFileThenStandardInputAgain) {
  EngineProcess engine;
  engine.WriteFile("cmds", std::string("setboard ") + kFenA + "\nsavepos\n");
  engine.Start();
  engine.Send("input cmds\n");
  ASSERT_TRUE(engine.ReadUntil(std::string("setboard ") + kFenA + "\n")) << engine.output();
  size_t from = engine.output().size();
  engine.Send(std::string("setboard ") + kFenB + "\nsavepos\n");
  EXPECT_TRUE(engine.ReadUntil(std::string("setboard ") + kFenB + "\n", 20, from))
      << engine.output();
  engine.CloseInput();
  EXPECT_EQ(engine.Wait(), 0);
}

TEST(CommandFiles, ExitEndsAnInputFile) {
  EngineProcess engine;
  engine.WriteFile("cmds",
                   std::string("setboard ") + kFenA + "\nexit\nsetboard " + kFenB + "\nhistory\n");
  engine.Start();
  engine.Send("input cmds\n");
  // Once the file is being read, standard input waits until it is done.
  ASSERT_TRUE(engine.ReadUntil("Black(1): ")) << engine.output();
  engine.Send("savepos\n");
  EXPECT_TRUE(engine.ReadUntil(std::string("Black(1): \nBlack(1): setboard ") + kFenA + "\n"))
      << engine.output();
  engine.CloseInput();
  EXPECT_EQ(engine.Wait(), 0);
  EXPECT_EQ(engine.output().find("white       black"), std::string::npos) << engine.output();
}

// Each stream keeps what was read of it: lines typed before "input" wait
// until the file is done, and "exit" in the file drops only the rest of it.
TEST(CommandFiles, StandardInputGoesOnWhereItStoppedAfterTheFile) {
  EngineProcess engine;
  engine.WriteFile("first.txt", "savepos from_first.txt\n");
  engine.WriteFile("second.txt", "savepos from_second.txt\nexit\nsavepos dropped.txt\n");
  engine.Start();
  engine.Send(
      "input first.txt\nsavepos typed_one.txt\ninput second.txt\n"
      "savepos typed_two.txt\nquit\n");
  EXPECT_EQ(engine.Wait(), 0);
  for (const char* name : {"from_first.txt", "typed_one.txt", "from_second.txt", "typed_two.txt"})
    EXPECT_TRUE(engine.Exists(name)) << name;
  EXPECT_FALSE(engine.Exists("dropped.txt"));
}

// "input" while the engine analyses or ponders: the search's poll sees the
// file, its lines run, and the interface is heard again afterwards.
TEST(CommandFiles, AnInputFileDuringAnalysisOrPonderingRunsAndReturns) {
  {
    EngineProcess engine;
    engine.WriteFile("s.txt", "sd 3\nping 5\n");
    engine.Start();
    engine.Send("xboard\nprotover 2\nanalyze\ninput s.txt\nexit\nquit\n");
    EXPECT_EQ(engine.Wait(15), 0) << engine.output();
    EXPECT_NE(engine.output().find("pong 5\n"), std::string::npos) << engine.output();
  }
  {
    EngineProcess engine;
    engine.WriteFile("s.txt", "ping 6\n");
    engine.Start();
    engine.Send("xboard\nprotover 2\nnew\nhard\nst 1\ne4\n");
    ASSERT_TRUE(engine.ReadUntil("move ", 20)) << engine.output();
    engine.Send("input s.txt\n");
    EXPECT_TRUE(engine.ReadUntil("pong 6\n", 10)) << engine.output();
    engine.Send("quit\n");
    EXPECT_EQ(engine.Wait(10), 0) << engine.output();
  }
}

// "bench" in a command file: the benchmark runs, then the file goes on.
TEST(CommandFiles, ACommandFileGoesOnAfterItsBenchSlow) {
  EngineProcess engine;
  engine.WriteFile("commands.txt", "bench\nsavepos after.txt\ninfo\n");
  engine.Start();
  engine.Send("input commands.txt\n");
  EXPECT_TRUE(engine.ReadUntil("Ostrak version 20.14\n", 120)) << engine.output();
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(), 0);
  EXPECT_NE(engine.output().find("Total nodes: "), std::string::npos);
  EXPECT_TRUE(engine.Exists("after.txt"));
}

}  // namespace
