// Test suites: EPD files with "bm", "am" and "id", test files of title,
// command and solution lines, the judgement of the move found, the summary,
// and what a run leaves behind (the iteration count, the books).
#include "driver/testsuite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "book/settings.h"
#include "core/game.h"
#include "core/records.h"
#include "driver/command_output.h"
#include "driver/game.h"
#include "driver/process.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

const std::string kRule(70, '=');
// Black's queen on d5 hangs: the capture is the best move at any depth.
const char* const kHangingQueen = "4k3/8/8/3q4/8/8/8/3QK3 w - -";

class TestSuite : public testing::Test {
 protected:
  void SetUp() override {
    if (!transposition_table) AllocateHashTable(65536);
    ResetGameModes();
    ResetSearchLimits();
    modes.batch_mode = 1;  // the searches never wait for input
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    shared->search_time = 0;
    exitcnt = 99;
    kept_history = history_file;
    history_file = std::tmpfile();
    directory = MakeScratchDirectory("suite");
    ASSERT_FALSE(directory.empty());
  }
  void TearDown() override {
    std::fclose(history_file);
    history_file = kept_history;
    modes.batch_mode = 0;
    limits.search_depth_limit = 0;
    solution_count = 0;
    avoid_solutions = 0;
    game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    game.wtm = 1;
    shared->move_number = 1;
    std::system(("rm -rf '" + directory + "'").c_str());
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = directory + "/" + name;
    WriteWholeFile(path, text);
    return path;
  }
  // The summary: from its first line to the end of the output.
  static std::string Summary(const std::string& out) {
    size_t at = out.find("\n\n\ntest results summary:\n\n");
    return at == std::string::npos ? "" : out.substr(at);
  }
  static std::string Counts(int positions, int right, int percent_right, int percent_wrong) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "\n\n\ntest results summary:\n\n"
                  "total positions searched..........%12d\n"
                  "number right......................%12d\n"
                  "number wrong......................%12d\n"
                  "percentage right..................%12d\n"
                  "percentage wrong..................%12d\n",
                  positions, right, positions - right, percent_right, percent_wrong);
    return text;
  }
  std::string directory;
  FILE* kept_history = nullptr;
};

TEST_F(TestSuite, EpdSuiteOfEasyTactics) {
  Output("sd 4");
  std::string out = Output("test " + TestDataPath("tactics.epd"));
  // Banners with the identifiers, closed at column 70.
  for (const char* id : {"WAC.001", "WAC.004", "WAC.015", "avoid.001"}) {
    std::string banner = kRule + "\n! " + id + " ";
    banner += std::string(66 - std::strlen(id), ' ') + "!\n" + kRule + "\n";
    EXPECT_NE(out.find(banner), std::string::npos) << id;
  }
  const char* const listed[] = {"solution 1. Qg6  \n", "solution 1. Qxh7+  \n",
                                "solution 1. Rxb7  \n", "solution 1. Qxd5? \n"};
  for (const char* line : listed) EXPECT_NE(out.find(line), std::string::npos) << line;
  for (int n = 1; n <= 4; n++) {
    std::string line = "----------------------> solution correct (" + std::to_string(n) + "/" +
                       std::to_string(n) + ").\n";
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  std::string summary = Summary(out);
  ASSERT_EQ(summary.rfind(Counts(4, 4, 100, 0), 0), 0u) << summary;
  EXPECT_TRUE(std::regex_search(summary, std::regex("\ntotal nodes searched\\.{14}[ 0-9]{11}[0-9]\n"
                                                    "average search depth\\.{14}         4\\.0\n"
                                                    "nodes per second\\.{18}[ 0-9]{11}[0-9]\n"
                                                    "total time\\.{24} *[0-9.:]+\n$")))
      << summary;
  EXPECT_EQ(exitcnt, 99);
}

// Test files: the first line decides the form and is not run; "title"
// lines make banners; other lines are commands; "end" ends the file.
TEST_F(TestSuite, TestFileOfTitlesCommandsAndSolutions) {
  std::string touched = directory + "/touched";
  std::string path = Write("suite.txt",
                           "# a subtitled suite: this line is not run\n"
                           "sd 4\n"
                           "setboard 2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -\n"
                           "title the best move is the solution\n"
                           "solution Qg6\n"
                           "title the best move listed as a move to avoid\n"
                           "solution Qg6?\n"
                           "solution Zz9 Qa1\n"
                           "!touch " +
                               touched +
                               "\n"
                               "end\n"
                               "solution Qg6\n");
  std::string out = Output("test " + path);
  std::string banner =
      kRule + "\n! the best move is the solution " + std::string(37, ' ') + "!\n" + kRule + "\n";
  EXPECT_NE(out.find(banner), std::string::npos) << out;
  EXPECT_EQ(out.find("subtitled"), std::string::npos);
  EXPECT_NE(out.find("solution 1. Qg6  \n"), std::string::npos);
  EXPECT_NE(out.find("solution 1. Qg6? \n"), std::string::npos);
  // Words that are no legal move are reported and show the board.
  EXPECT_NE(out.find("solution Illegal move: Zz9\n"), std::string::npos);
  EXPECT_NE(out.find("Illegal move: Qa1\n"), std::string::npos);
  EXPECT_EQ(CountOccurrences(out, "         a   b   c   d   e   f   g   h\n"), 2);
  EXPECT_NE(out.find("solution correct (1/1).\n"), std::string::npos);
  EXPECT_NE(out.find("solution incorrect (1/2).\n"), std::string::npos);
  EXPECT_NE(out.find("solution incorrect (1/3).\n"), std::string::npos);
  // 1 of 3: integer percentages.
  EXPECT_EQ(Summary(out).rfind(Counts(3, 1, 33, 66), 0), 0u) << Summary(out);
  // A line of a test file never reaches the shell.
  EXPECT_FALSE(FileExists(touched));
}

TEST_F(TestSuite, LongTitlesStopPastSixtyFiveColumns) {
  std::string words;
  for (int i = 0; i < 12; i++) words += " word" + std::to_string(i + 10);  // 7 columns each
  std::string path = Write("titles.txt", "title\ntitle" + words + "\nend\n");
  std::string out = Output("test " + path);
  // Ten words fill 70 columns, past 65 after the tenth: the closing mark
  // follows with no blank.
  std::string shown = "! word10 word11 word12 word13 word14 word15 word16 word17 word18 word19 !\n";
  EXPECT_NE(out.find(kRule + "\n" + shown + kRule + "\n"), std::string::npos) << out;
  EXPECT_EQ(Summary(out), "");  // no position searched
}

// How the move found is judged against the listed moves; a final "?" makes
// the listed moves ones to avoid, a final "!" best moves again.
TEST_F(TestSuite, JudgementOfTheMoveFound) {
  struct Case {
    const char* words;
    const char* listed;
    bool right;
  } cases[] = {
      {"Qxd5", "1. Qxd5  ", true},
      {"Qxd5?", "1. Qxd5? ", false},
      {"Kf2? Ke2?", "1. Kf2? 2. Ke2? ", true},
      {"Ke2? Qxd5?", "1. Ke2? 2. Qxd5? ", false},
      {"Kf2? Qxd5!", "1. Kf2? 2. Qxd5  ", true},
      {"Kf2 Ke2", "1. Kf2  2. Ke2  ", false},
      {"Zz9", "", false},
      {"Zz9?", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::string path = Write("judge.txt", std::string("title\nsd 3\nsetboard ") + kHangingQueen +
                                              "\nsolution " + c.words + "\n");
    std::string out = Output("test " + path);
    if (*c.listed) {
      EXPECT_NE(out.find(std::string("solution ") + c.listed + "\n"), std::string::npos);
    }
    EXPECT_NE(out.find(c.right ? "solution correct (1/1).\n" : "solution incorrect (0/1).\n"),
              std::string::npos);
    EXPECT_EQ(Summary(out).rfind(Counts(1, c.right, c.right ? 100 : 0, c.right ? 0 : 100), 0), 0u);
  }
}

// The iteration count stops a search once its move has been right that many
// iterations in a row; it holds for its run only.
TEST_F(TestSuite, IterationCountEndsSolvedSearches) {
  std::string path = Write(
      "hanging.epd", std::string(kHangingQueen) + " bm Qxd5;\n" + kHangingQueen + " bm Qxd5;\n");
  Output("sd 6");
  std::string out = Output("test " + path + " 2");
  EXPECT_NE(Summary(out).find("average search depth..............         2.0\n"),
            std::string::npos)
      << Summary(out);
  EXPECT_EQ(exitcnt, 99);
  out = Output("test " + path);
  EXPECT_NE(Summary(out).find("average search depth..............         6.0\n"),
            std::string::npos)
      << Summary(out);
}

// A position without a legal move is judged like any other; its search
// reaches no depth.
TEST_F(TestSuite, APositionWithoutMoves) {
  std::string path = Write("stalemate.epd", std::string(kHangingQueen) +
                                                " bm Qxd5;\n7k/5Q2/6K1/8/8/8/8/8 b - - am Kg8;\n");
  Output("sd 3");
  std::string out = Output("test " + path);
  EXPECT_NE(out.find("solution Illegal move: Kg8\n"), std::string::npos);
  std::string summary = Summary(out);
  EXPECT_EQ(summary.rfind(Counts(2, 2, 100, 0), 0), 0u) << summary;
  EXPECT_NE(summary.find("average search depth..............         1.5\n"), std::string::npos)
      << summary;
}

TEST_F(TestSuite, EpdLinesWithoutOperationsOrWithOthers) {
  std::string line = std::string(kHangingQueen) + " c0 \"no best move\";";
  std::string path =
      Write("odd.epd", line + "\n" + kHangingQueen + " bm Qxd5; c0 \"x\"; id \"ops\";\n");
  Output("sd 2");
  std::string out = Output("test " + path);
  EXPECT_NE(out.find("Error am/bm field missing, input string follows\n" + line + "\n"),
            std::string::npos);
  // The operation text stops before "id"; the other operation's words are
  // solution words that are no moves.
  EXPECT_NE(out.find("! ops "), std::string::npos);
  EXPECT_NE(out.find("solution 1. Qxd5  Illegal move: c0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Illegal move: \"x\"\n"), std::string::npos);
  EXPECT_EQ(Summary(out).rfind(Counts(1, 1, 100, 0), 0), 0u);
}

TEST_F(TestSuite, FilesWithNothingToSearchPrintNoSummary) {
  EXPECT_EQ(Output("test " + Write("empty.epd", "")), "\n");
  std::string out = Output("test " + Write("nosolution.txt", "title\nsd 2\n"));
  EXPECT_EQ(Summary(out), "");
  EXPECT_EQ(
      Output("test " + Write("fen.epd", std::string(kHangingQueen) + "\n")),
      "\nError am/bm field missing, input string follows\n" + std::string(kHangingQueen) + "\n");
}

TEST_F(TestSuite, UsageMissingFilesAndBusy) {
  EXPECT_EQ(Output("test"), "usage:  test <filename> [exitcnt]\n");
  std::string missing = directory + "/none.epd";
  EXPECT_EQ(Output("test " + missing + " 3"), "file " + missing + " does not exist.\n");
  // The iteration count given with a file that is not there does not stay.
  EXPECT_EQ(exitcnt, 99);
  shared->thinking = 1;
  EXPECT_EQ(RunCaptured("test " + missing).result, kCommandBusy);
  shared->thinking = 0;
}

// No book move is played in a run: the main book and the active start book
// are closed and stay closed; a new game cannot pick the closed start book.
TEST_F(TestSuite, TheBooksAreClosedForTheRun) {
  FILE* kept_book = book_file;
  FILE* kept_books = books_file;
  FILE* kept_start = start_book_file;
  FILE* kept_computer = computer_book_file;
  book_file = std::tmpfile();
  books_file = start_book_file = std::tmpfile();
  computer_book_file = std::tmpfile();
  FILE* computer = computer_book_file;
  Output("sd 1");
  Output("test " + Write("one.epd", std::string(kHangingQueen) + " bm Qxd5;\n"));
  EXPECT_EQ(book_file, nullptr);
  EXPECT_EQ(start_book_file, nullptr);
  EXPECT_EQ(books_file, nullptr);
  EXPECT_EQ(computer_book_file, computer);
  std::fclose(computer);
  book_file = kept_book;
  books_file = kept_books;
  start_book_file = kept_start;
  computer_book_file = kept_computer;
}

// The words before an EPD line's operations go to the position set-up only:
// a line that holds no position is reported by its number and skipped.
TEST(SuiteLines, EpdPositionWordsOnlySetUpAPosition) {
  EngineProcess engine;
  engine.WriteFile("odd.epd", std::string("savepos epdwrote.txt bm e4; id \"one\";\n"
                                          "quit bm e4; id \"two\";\n") +
                                  kHangingQueen + " bm Qxd5; id \"three\";\n");
  engine.Start();
  engine.Send("sd 2\ntest odd.epd\nsavepos after.txt\nquit\n");
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  EXPECT_NE(out.find("ERROR.  odd.epd line 1 holds no position, skipped\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR.  odd.epd line 2 holds no position, skipped\n"), std::string::npos);
  EXPECT_EQ(out.find("! one "), std::string::npos);
  EXPECT_NE(out.find("! three "), std::string::npos);
  EXPECT_NE(out.find("total positions searched..........           1\n"), std::string::npos);
  EXPECT_FALSE(engine.Exists("epdwrote.txt"));
  EXPECT_TRUE(engine.Exists("after.txt"));
}

// Eleven solution moves do not fit the list of ten: the position is refused
// with a message instead of being judged on the first ten.
TEST_F(TestSuite, MoreThanTenSolutionMovesAreRefused) {
  const std::string moves = "Ke2 Kf2 Kf1 Qa4 Qb3 Qc2 Qe2 Qd2 Qd3 Qd4 Qf3";
  struct Case {
    const char* name;
    std::string text;
    int line;
  } cases[] = {
      {"long.epd", std::string(kHangingQueen) + " bm " + moves + "; id \"long\";\n", 1},
      {"long.txt",
       std::string("title long\nsetboard ") + kHangingQueen + "\nsolution " + moves + "\n", 3},
  };
  Output("sd 1");
  for (const Case& c : cases) {
    std::string path = Write(c.name, c.text);
    std::string out = Output("test " + path);
    EXPECT_NE(out.find("10. Qd4  \nERROR.  " + path + " line " + std::to_string(c.line) +
                       " lists more than 10 solution moves, skipped\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("11. "), std::string::npos);
    EXPECT_EQ(Summary(out), "") << out;
  }
}

// "test" in a command file runs its suite, and the file goes on after it.
TEST(SuiteLines, ACommandFileGoesOnAfterItsTest) {
  EngineProcess engine;
  engine.WriteFile("one.epd", std::string(kHangingQueen) + " bm Qxd5;\n");
  std::string commands = "sd 1\ntest one.epd\n";
  for (int i = 0; i < 40; i++) commands += "# a comment line of the command file\n";
  commands += "savepos after.txt\ninfo\n";
  engine.WriteFile("commands.txt", commands);
  engine.Start();
  engine.Send("input commands.txt\n");
  EXPECT_TRUE(engine.ReadUntil("Ostrak version 20.14\n", 30)) << engine.output();
  engine.Send("quit\n");
  EXPECT_EQ(engine.Wait(), 0);
  EXPECT_NE(engine.output().find("test results summary:"), std::string::npos);
  EXPECT_TRUE(engine.Exists("after.txt"));
}

}  // namespace
