// The evaluation display ("score") and the evaluation symmetry test
// ("evtest").
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "driver/command_output.h"
#include "driver/evaldisplay.h"
#include "driver/input.h"
#include "evaluation/evaluation.h"
#include "support/engine.h"

namespace {

// Runs the "score" and "evtest" commands through the driver and compares their captured text and
// result codes. The fixture puts the shared flags, the working directory and the board into a
// known state before a test and back afterwards, because the commands work on globals such as
// shared, game and input_stream. The score tests cut the score table out of the output with
// ScoreLines. The evtest tests write position files into the scratch directory, run the command on
// them and check what it reports.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The eleven lines from the note on, or fewer when they are missing.
std::vector<std::string> ScoreLines(const std::string& text) {
  std::vector<std::string> lines = Lines(text), result;
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i] != "note: scores are for the white side") continue;
    // The bound i + 12 takes the note itself and the eleven score lines after it. When the output
    // ends sooner the result is shorter, so callers check the size before they index.
    for (size_t j = i; j < lines.size() && j < i + 12; j++) result.push_back(lines[j]);
  }
  return result;
}

class EvaluationDisplay : public testing::Test {
 protected:
  void SetUp() override {
    // Either flag makes the commands answer kCommandBusy, so a value left over from another test
    // would hide the real output.
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    shared->draw_value[0] = shared->draw_value[1] = 0;
    directory = MakeScratchDirectory("evtest");
    ASSERT_FALSE(directory.empty());
    // The old directory must be read before the chdir below, since TearDown returns to it.
    ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
    // The files are written to and named from the scratch directory.
    ASSERT_EQ(chdir(directory.c_str()), 0);
  }
  // Clears the flags again because BusyCommandsDoNothing ends with thinking set. start_fen is
  // emptied before SetInitialPosition, so that the standard start is set up and not a stored FEN.
  void TearDown() override {
    shared->thinking = shared->pondering = 0;
    EXPECT_EQ(chdir(saved_cwd), 0);
    game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    game.wtm = 1;
  }
  std::string directory;
  char saved_cwd[4096];
};

// The start position is its own mirror image with colours exchanged, so the shares of White and
// Black cancel to 0.00 in each term. Comparing the whole block also fixes the labels, the dots and
// the order of the lines.
TEST_F(EvaluationDisplay, ScoreOfTheStartPosition) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  CapturedRun out = RunCaptured("score");
  EXPECT_EQ(out.result, kCommandDone);
  std::vector<std::string> expected = {
      "note: scores are for the white side",         "material evaluation.................   0.00",
      "development.........................   0.00", "pawn evaluation.....................   0.00",
      "passed pawn evaluation..............   0.00", "passed pawn race evaluation.........   0.00",
      "knight evaluation...................   0.00", "bishop evaluation...................   0.00",
      "rook evaluation.....................   0.00", "queen evaluation....................   0.00",
      "king evaluation.....................   0.00", "total evaluation....................   0.00",
  };
  EXPECT_EQ(ScoreLines(out.text), expected);
}

TEST_F(EvaluationDisplay, ScoreIsFromWhitesView) {
  // A rook up with no pawns: the pawn lines are 0; the material line holds
  // the rook and the bad-trade bonus; the total favours White whoever moves.
  for (const char* fen : {"4k3/8/8/8/8/8/8/R3K3 w - -", "4k3/8/8/8/8/8/8/R3K3 b - -"}) {
    SCOPED_TRACE(fen);
    SetUpFen(fen);
    std::vector<std::string> lines = ScoreLines(Output("score"));
    // Ends the test on a short table, before lines[11] could be read out of range.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "material evaluation.................   6.50");
    EXPECT_EQ(lines[3], "pawn evaluation.....................   0.00");
    EXPECT_EQ(lines[4], "passed pawn evaluation..............   0.00");
    EXPECT_EQ(lines[5], "passed pawn race evaluation.........   0.00");
    // Drops the label and its dots; stod then passes over the blanks in front of the number.
    std::string total = lines[11].substr(36);
    // The total adds positional terms to the material, so a lower bound is checked and not an
    // exact value.
    EXPECT_GT(std::stod(total), 5.0) << total;
  }
  // And a Black pawn up from Black's move: the material line is negative.
  SetUpFen("4k3/p7/8/8/8/8/8/4K3 b - -");
  std::vector<std::string> lines = ScoreLines(Output("score"));
  ASSERT_EQ(lines.size(), 12u);
  // Seen from the side to move the pawn would count +1.00; the minus sign shows that White's view
  // holds with Black to move.
  EXPECT_EQ(lines[1], "material evaluation.................  -1.00");
}

// Checks the refusal both through the command line and by calling the handlers directly. Pondering
// and thinking are set one at a time, which shows that either flag is enough by itself.
TEST_F(EvaluationDisplay, BusyCommandsDoNothing) {
  shared->pondering = 1;
  CapturedRun score = RunCaptured("score");
  EXPECT_EQ(score.result, kCommandBusy);
  EXPECT_EQ(score.text, "");
  EXPECT_EQ(RunCaptured("evtest x").result, kCommandBusy);
  // The handlers keep the rule of their own as well.
  EXPECT_EQ(CommandScore(shared->block[0]), kCommandBusy);
  shared->pondering = 0;
  shared->thinking = 1;
  EXPECT_EQ(CommandEvtest(shared->block[0]), kCommandBusy);
}

TEST_F(EvaluationDisplay, EvtestUsageAndMissingFile) {
  EXPECT_EQ(Output("evtest"), "usage:  evtest <filename> [exitcnt]\n");
  CapturedRun out = RunCaptured("evtest nofile.epd 3");
  EXPECT_EQ(out.result, kCommandDone);
  EXPECT_EQ(out.text, "file nofile.epd does not exist.\n");
  // A file name keeps its directories.
  EXPECT_EQ(Output("evtest sub/dir/nofile.epd"), "file sub/dir/nofile.epd does not exist.\n");
  // A file that holds only "end" reports nothing, so the empty output tells a file that was opened
  // from a missing one, which prints a message.
  WriteWholeFile(directory + "/end.epd", "end\n");
  EXPECT_EQ(Output("evtest " + directory + "/end.epd"), "");
}

TEST_F(EvaluationDisplay, SymmetricPositionsPrintNothing) {
  // The published perft positions and a few more of every kind: openings,
  // middle games, passed pawns, pawn races, endings without pawns.
  WriteWholeFile("perft.epd", ReadWholeFile(TestDataPath("perftsuite.epd")));
  // The rows mix both sides to move, positions with and without castling rights, and lines with
  // and without an id. No row says "end", so reading stops at the end of the file.
  WriteWholeFile("varied.epd",
                 "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - id italian\n"
                 "r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QK2R w KQ - id qgd\n"
                 "8/5pk1/6p1/8/2P5/1P6/P5K1/8 w - - id kpending\n"
                 "8/8/4k3/8/2p5/8/3K1P2/8 b - - id race\n"
                 "r4rk1/1b3ppp/p3p3/1p1nP3/3N4/1B6/PP3PPP/R4RK1 w - - id middlegame\n"
                 "2kr3r/ppp2ppp/2n5/2b1p3/4P1q1/2NP1N2/PPP1QPPP/R1B2RK1 b - - id attack\n"
                 "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - id rookending\n"
                 "4k3/8/8/8/8/8/8/R3K3 w - - id pawnless\n"
                 "4k3/2n5/8/3B4/8/8/5PPP/6K1 w - - id minor\n"
                 "2k5/2r3P1/5b2/3p1p2/1BpP4/1P3K2/P3Q3/R4N2 b - -\n"
                 "1n4k1/2p3P1/1rp5/p1P1pP1p/8/5pK1/1p6/1q6 b - -\n"
                 "8/P2B1nk1/2r4p/7P/2PPP2R/8/4K2R/N7 b - -\n"
                 "5bkr/r7/2n2np1/4p1p1/p1N1P2P/Pp4P1/R1B5/2R4K w - -\n"
                 "r1b5/6k1/7p/3p2qP/3r4/1KR1P1p1/8/5R2 w - -\n"
                 "4Qkn1/4bpr1/N3p2p/p1Pp2p1/P5P1/3PKP2/4P2P/RN3BNR b - -\n");
  // The bare file names are found because SetUp made the scratch directory the current one.
  for (const char* line : {"evtest perft.epd", "evtest varied.epd"}) {
    SCOPED_TRACE(line);
    CapturedRun out = RunCaptured(line);
    EXPECT_EQ(out.result, kCommandDone);
    EXPECT_EQ(out.text, "");
  }
}

TEST_F(EvaluationDisplay, EvtestReportsADifference) {
  // A knight table that prefers a1 to h1 breaks the left-right symmetry.
  int32_t kept = knight_pst[0];
  // The table is global. The old value is put back right after the run and before the first check,
  // so a failed ASSERT cannot leave later tests with a lopsided table.
  knight_pst[0] += 50;
  // Row one has an id and another field before it, row two has the knight on b1, whose entry is
  // unchanged, and row three has no id. The row behind "end" would give a third report if it were
  // read.
  WriteWholeFile("lopsided.epd",
                 "4k3/pppp4/8/8/8/8/PPPP4/N3K3 w - - bm Nb3; id \"knight\";\n"
                 "4k3/pppp4/8/8/8/8/PPPP4/1N2K3 w - -\n"
                 "4k3/pppp4/8/8/8/8/PPPP4/N3K3 w - -\n"
                 "end\n"
                 "4k3/pppp4/8/8/8/8/PPPP4/N3K3 w - - id after\n");
  CapturedRun out = RunCaptured("evtest lopsided.epd");
  knight_pst[0] = kept;
  EXPECT_EQ(out.result, kCommandDone);

  std::vector<std::string> lines = Lines(out.text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "FEN = 4k3/pppp4/8/8/8/8/PPPP4/N3K3");
  EXPECT_EQ(lines[2], "       +---+---+---+---+---+---+---+---+");
  // Group 2 is the id, groups 3 to 6 are the four scores. regex_match needs the whole line to fit,
  // so the FEN and board lines are passed over.
  std::regex values(
      "(id=(\\S+)  )?wtm=1  score=(-?[0-9]+)  (-?[0-9]+) \\(flop\\)  (-?[0-9]+) \\(flip\\)  "
      "(-?[0-9]+) \\(flop\\)");
  std::vector<std::smatch> reports;
  // The lines are taken by reference because a smatch keeps iterators into the string it matched;
  // with a copy the stored matches would dangle.
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_match(line, match, values)) reports.push_back(match);
  }
  // The first and third lines differ; the second is symmetric; "end" stops.
  ASSERT_EQ(reports.size(), 2u);
  // The id keeps its quotes but loses the semicolon that ends the field in the file.
  EXPECT_EQ(reports[0][2].str(), "\"knight\"");
  // The row without an id prints none, so the id of the first row was not carried over.
  EXPECT_FALSE(reports[1][1].matched);
  for (const std::smatch& report : reports) {
    int s1 = std::stoi(report[3]), s2 = std::stoi(report[4]);
    int s3 = std::stoi(report[5]), s4 = std::stoi(report[6]);
    // As read, the knight on a1 gets the extra 50. The flop puts it on h1 and the flip turns it
    // into a black knight, so none of the three mirrored boards has a white knight on a1 and their
    // scores agree.
    EXPECT_EQ(s1 - s2, 50);
    EXPECT_EQ(s3, s2);
    EXPECT_EQ(s4, s2);
  }
  // After a report the position is the one read, less its castling rights.
  EXPECT_EQ(shared->block[0]->pos.board[0], kKnight);
  EXPECT_EQ(game.wtm, 1);
}

TEST_F(EvaluationDisplay, EvtestEndsTheOldLineAndKeepsTheInput) {
  WriteWholeFile("end.epd", "end\n");
  // Values other than zero, so that the clearing checked below can be seen.
  game.ponder_move = 1234;
  game.last_pv.pathl = 3;
  game.last_pv.path_depth = 2;
  FILE* commands = std::tmpfile();
  ASSERT_NE(commands, nullptr);
  // A stream other than stdin shows that evtest puts back the stream it found and not simply the
  // standard input.
  SetInputStream(commands, kFromInputFile);
  CapturedRun out = RunCaptured("evtest end.epd");
  EXPECT_EQ(input_stream, commands);
  // The global must stop pointing at the temporary file before that file is closed.
  SetInputStream(stdin, kFromStandardInput);
  std::fclose(commands);
  EXPECT_EQ(out.result, kCommandDone);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(game.ponder_move, 0u);
  EXPECT_EQ(game.last_pv.pathl, 0);
  EXPECT_EQ(game.last_pv.path_depth, 0);
}

}  // namespace
