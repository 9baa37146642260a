// Annotation: the PGN, HTML and LaTeX output of a short game in which Black
// allows a mate in one, the move ranges, the refusals, the run's settings
// afterwards, and the writers of symbols and variation texts.
#include "driver/annotate.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "driver/command_output.h"
#include "driver/game.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

// 1. e4 e5 2. Nc3 Nc6 3. Bc4 Bc5 4. Qh5 Nf6 (4... Qe7 5. Nf3) 5. Qxf7# 1-0
const char* const kFixture = "annotate_game.pgn";

// Splits at each newline and drops it. Text that ends in a newline yields no extra empty last
// element, so lines.back() in the tests below is the last printed line; empty text gives an empty
// vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// The lines of text from the first one equal to `from`, `count` of them.
std::vector<std::string> LinesFrom(const std::string& text, const std::string& from, int count) {
  // The end is clamped to the number of lines, so a match near the end of the text returns fewer
  // than count lines. With no match the result is empty, which shows up as a failed comparison in
  // the caller and not as an access out of range.
  std::vector<std::string> all = Lines(text);
  for (size_t i = 0; i < all.size(); i++)
    if (all[i] == from)
      return std::vector<std::string>(all.begin() + i,
                                      all.begin() + std::min(all.size(), i + count));
  return {};
}

// Gives each test a scratch directory with its own copy of the fixture game, and puts the engine's
// global state into a known condition. The commands work on those globals, so whatever a test
// needs afterwards is saved in SetUp and put back in TearDown.
class Annotate : public testing::Test {
 protected:
  void SetUp() override {
    // The table is allocated only when there is none yet, so later tests in the same process reuse
    // it.
    if (!transposition_table) AllocateHashTable(65536);
    modes.xboard_mode = 0;
    modes.batch_mode = 1;  // the searches never wait for input
    shared->thinking = shared->pondering = 0;
    // The mask includes bit 0x40, the one that puts move numbers into variation texts (see
    // MoveNumbersFollowTheMovenumBit); the expected lines such as "4. ... Nf6" contain them.
    shared->display_mask = 0xcff;
    shared->search_time = 0;
    // An annotation run leaves pondering off, as the first test checks, so the earlier value has
    // to be kept here for TearDown.
    kept_ponder = modes.ponder;
    kept_swindle = swindle_mode;
    // Three plies per search keep every search to a few milliseconds.
    limits.search_depth_limit = 3;
    limits.search_node_limit = 0;
    kept_history = history_file;
    // A temporary file stands in for the real history file during the test; the system removes it
    // once TearDown closes it.
    history_file = std::tmpfile();
    ::game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    ::game.wtm = 1;
    shared->move_number = 1;
    directory = MakeScratchDirectory("annotate");
    // Stopping here matters because an empty directory would turn the path below into "/game.pgn"
    // at the root of the file system.
    ASSERT_FALSE(directory.empty());
    game = directory + "/game.pgn";
    // The commands name their output after the input path plus ".can", ".html" or ".tex". Working
    // on a copy keeps that output in the scratch directory and out of the test data.
    WriteWholeFile(game, ReadWholeFile(TestDataPath(kFixture)));
  }
  void TearDown() override {
    // Closed before the pointer is replaced, since history_file is the only handle on the
    // temporary file.
    std::fclose(history_file);
    history_file = kept_history;
    modes.batch_mode = 0;
    limits.search_depth_limit = 0;
    modes.ponder = kept_ponder;
    swindle_mode = kept_swindle;
    ::game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    ::game.wtm = 1;
    shared->move_number = 1;
    // Removes the PGN copies together with every output file written next to them.
    std::system(("rm -rf '" + directory + "'").c_str());
  }
  FILE* kept_history = nullptr;
  int kept_ponder = 0, kept_swindle = 0;
  // Inside the fixture this member hides the engine's global of the same name, which is why the
  // fixture and its tests write ::game for the global. The last test is not part of the fixture
  // and can use the plain name.
  std::string directory, game;
};

// The depth may be any number, and the mate sign after Qxf7 is optional. "$18" is the glyph for a
// score above 150 from White's view, which a mate in one for White must get.
const std::regex kPlayedLine(
    R"(                \(\{[0-9]+:Mat01\}  4\. \.\.\. Nf6 5\. Qxf7#? \$18\))");

TEST_F(Annotate, PgnOutputHoldsTagsMovesAndTheLinesOfTheBlunder) {
  swindle_mode = 1;
  // The words after the file are the colour, the range of moves, the margin, and the search time.
  // "b 4-4" therefore picks out the single move 4... Nf6.
  CapturedRun run = RunCaptured("annotate " + game + " b 4-4 0.5 1");
  EXPECT_EQ(run.result, kCommandDone);
  // Moves are reported for both sides, although only Black's are annotated.
  EXPECT_NE(run.text.find("White(1): e4\n"), std::string::npos);
  EXPECT_NE(run.text.find("Black(4): Nf6\n"), std::string::npos);
  // The one annotated move leads to three searches: all legal moves, the move played, and the move
  // suggested by the variation in the game. Each of them accounts for one annotation line in the
  // output below.
  EXPECT_NE(run.text.find("Searching all legal moves."), std::string::npos);
  EXPECT_NE(run.text.find("Searching only the move played in game."), std::string::npos);
  EXPECT_NE(run.text.find("Searching only the move suggested."), std::string::npos);

  const std::string out = ReadWholeFile(game + ".can");
  std::vector<std::string> lines = Lines(out);
  const std::vector<std::string> heading = {
      "[Event \"Annotation fixture\"]",
      "[Site \"Test room\"]",
      "[Date \"2024.01.02\"]",
      "[Round \"1\"]",
      "[White \"Alpha Player\"]",
      "[WhiteElo \"2100\"]",
      "[Black \"Beta Player\"]",
      "[BlackElo \"1900\"]",
      "[Result \"1-0\"]",
      std::string("[Annotator \"Ostrak v") + version_text + "\"]",
      "{annotating only black moves.}",
      "{using a scoring margin of +0.50 pawns.}",
      "{search time limit is 1.00}",
      "",
      "  1.      e4      e5",
      "  2.     Nc3     Nc6",
      "  3.     Bc4     Bc5",
      "  4.     Qh5     Nf6",
  };
  // The heading has 18 entries, so the three annotation lines are at indexes 18 to 20, and move 5
  // and the result at 21 and 22. The check guards all those accesses.
  ASSERT_GE(lines.size(), heading.size() + 5) << out;
  for (size_t i = 0; i < heading.size(); i++) EXPECT_EQ(lines[i], heading[i]) << i;

  // The played line (Qxf7 mates), one better line of the all-moves search,
  // and the suggested defence from the game's variation.
  size_t at = heading.size();
  EXPECT_TRUE(std::regex_match(lines[at], kPlayedLine)) << lines[at];
  // The 3 before the colon is the depth limit from SetUp. Any glyph from $10 to $19 is accepted,
  // so the test does not depend on the exact score or on which better move the search prefers.
  EXPECT_TRUE(std::regex_match(lines[at + 1],
                               std::regex(R"(                \(\{3:[-+][0-9.]+\}  4\. \.\.\. )"
                                          R"([A-Za-z][^ ]*( [^ ]+)* \$1[0-9]\))")))
      << lines[at + 1];
  // The better line must differ from the game: if it named Nf6, the search over all moves would
  // have brought back the blunder.
  EXPECT_EQ(lines[at + 1].find("Nf6"), std::string::npos);
  // Qe7 comes from "(4... Qe7 5. Nf3)" in the fixture. Unlike the other two lines, this one has no
  // move number, and at least one further move must follow.
  EXPECT_TRUE(std::regex_match(
      lines[at + 2],
      std::regex(R"(                \(\{suggested 3:[-+][0-9.]+\} Qe7( [^ ]+)+ \$1[0-9]\))")))
      << lines[at + 2];
  // White's move 5 is printed plainly, being outside the range and of the other colour.
  EXPECT_EQ(lines[at + 3], "  5.   Qxf7#");
  EXPECT_EQ(lines[at + 4], "       1-0 ");
  EXPECT_EQ(lines.size(), at + 5);

  // The run leaves the last position on the board and its settings as they
  // were, except pondering, which stays off.
  EXPECT_EQ(::game.wtm, 0);
  // Black is to move after 5. Qxf7#, so the move number is still 5.
  EXPECT_EQ(shared->move_number, 5);
  EXPECT_EQ(modes.annotating, 0);
  EXPECT_EQ(shared->search_time, 0);
  EXPECT_EQ(limits.search_depth_limit, 3);
  EXPECT_EQ(swindle_mode, 1);
  EXPECT_EQ(modes.ponder, 0);
  EXPECT_EQ(shared->thinking, 0);
  EXPECT_EQ(limits.restricted_root_move, 0u);
}

TEST_F(Annotate, HtmlOutputHasItsHeaderADiagramAndTheFooter) {
  RunCaptured("annotateh " + game + " b 4-4 0.5 1");
  const std::string out = ReadWholeFile(game + ".html");
  std::vector<std::string> lines = Lines(out);
  const std::vector<std::string> header = {
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"",
      "          \"http://www.w3.org/TR/REC-html40/loose.dtd\">",
      "<HTML>",
      "<HEAD><TITLE>" + game + ".html</TITLE>",
  };
  ASSERT_GT(lines.size(), 8u) << out;
  for (size_t i = 0; i < header.size(); i++) EXPECT_EQ(lines[i], header[i]) << i;
  EXPECT_TRUE(lines[4].rfind("<LINK rev=\"made\" href=\"", 0) == 0) << lines[4];
  // The length is tested first because substr throws when its start lies beyond the end, which the
  // unsigned subtraction would cause for a short line.
  EXPECT_TRUE(lines[4].size() > 7 && lines[4].substr(lines[4].size() - 7) == "</HEAD>");
  EXPECT_EQ(lines[5],
            "<BODY BGColor=\"#ffffff\" text=\"#000000\" link=\"#0000ee\" vlink=\"#551a8b\">");
  EXPECT_EQ(lines[6], "[Event \"Annotation fixture\"]<br>");
  EXPECT_NE(out.find("{search time limit is 1.00}<br>\n<br>\n  1.      e4      e5\n"),
            std::string::npos);

  // The position before 4... Nf6: rank 8 of the table, squares alternating
  // from a light a8; a1 is dark and h1 light.
  const std::vector<std::string> rank8 = {
      "<TR>",
      "<TD><IMG ALT=\"*R\" SRC=\"bitmaps/wbr.gif\"></TD>",
      "<TD><IMG ALT=\" \" SRC=\"bitmaps/bsq.gif\"></TD>",
      "<TD><IMG ALT=\"*B\" SRC=\"bitmaps/wbb.gif\"></TD>",
      "<TD><IMG ALT=\"*Q\" SRC=\"bitmaps/bbq.gif\"></TD>",
      "<TD><IMG ALT=\"*K\" SRC=\"bitmaps/wbk.gif\"></TD>",
      "<TD><IMG ALT=\" \" SRC=\"bitmaps/bsq.gif\"></TD>",
      "<TD><IMG ALT=\"*N\" SRC=\"bitmaps/wbn.gif\"></TD>",
      "<TD><IMG ALT=\"*R\" SRC=\"bitmaps/bbr.gif\"></TD>",
      "</TR>",
  };
  EXPECT_EQ(LinesFrom(out, "  4.     Qh5     Nf6", 4),
            (std::vector<std::string>{"  4.     Qh5     Nf6", "<br>",
                                      "<TABLE Border=1 CellSpacing=0 CellPadding=0>", ""}));
  // Ten lines make one table row: the opening tag, eight squares and the closing tag. The first
  // row in the file is rank 8, as the board is drawn from Black's side of the board downwards.
  EXPECT_EQ(LinesFrom(out, "<TR>", 10), rank8);
  // Start of rank 1: the rook on dark a1, then b1, empty since the knight went to c3, then the
  // bishop on c1.
  EXPECT_NE(out.find("<TD><IMG ALT=\"R\" SRC=\"bitmaps/bwr.gif\"></TD>\n"
                     "<TD><IMG ALT=\" \" SRC=\"bitmaps/wsq.gif\"></TD>\n"
                     "<TD><IMG ALT=\"B\" SRC=\"bitmaps/bwb.gif\"></TD>\n"),
            std::string::npos);
  EXPECT_NE(out.find("<TD><IMG ALT=\"R\" SRC=\"bitmaps/wwr.gif\"></TD>\n</TR>\n\n</TABLE>\n"
                     "<H2>Black to move.</H2>\n<BR>\n"),
            std::string::npos);
  // Eight rows are exactly one diagram, so the HTML output draws none for the final position,
  // whereas the LaTeX output does.
  EXPECT_EQ(CountOccurrences(out, "<TR>"), 8);
  std::regex played(R"(                \(\{[0-9]+:Mat01\}  4\. \.\.\. Nf6 5\. Qxf7#? \+-\)<br>)");
  EXPECT_TRUE(std::regex_search(out, played)) << out;
  const std::string end = "\n       1-0 <br>\n<br>\n</BODY>\n</HTML>\n";
  // Without this check a short output would make the subtraction below wrap around, and substr
  // would throw.
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST_F(Annotate, LatexOutputForAPlayerNameHasPreambleDiagramsAndClosingBlock) {
  // "Beta" is only part of the name tag "Beta Player", yet it is enough to select that player, who
  // has Black here.
  RunCaptured("annotatet " + game + " Beta 4-4 0.5 1");
  const std::string out = ReadWholeFile(game + ".tex");
  const std::string preamble =
      "\\documentclass[12pt,twocolumn]{article}\n"
      "% This is a LaTeX file generated by Ostrak \n"
      "% You must have the \"chess12\" package to typeset this file.\n"
      "\n"
      "\\usepackage{times}\n"
      "\\usepackage{a4wide}\n"
      "\\usepackage{chess}\n"
      "\\usepackage{bdfchess}\n"
      "\\usepackage[T1]{fontenc}\n"
      "\n"
      "\\setlength{\\columnsep}{7mm}\n"
      "\\setlength{\\parindent}{0pt}\n"
      "\n"
      "% Macros for variations and diagrams:\n"
      "\\newenvironment{mainline}[2]{\\bf\\newcommand{\\result}{#1}%\n"
      "\\newcommand{\\commentator}{#2}\\begin{chess}}%\n"
      "{\\end{chess}\\finito{\\result}{\\commentator}}\n"
      "\\newenvironment{variation}{[\\begingroup\\rm\\ignorespaces}%\n"
      "{\\endgroup]\\ignorespaces\\newline}\n"
      "\\newcommand{\\finito}[2]{{\\bf\\hfill#1\\hfill[#2]\\par}}\n"
      "\\setlength{\\parindent}{0pt}\n"
      "\\newenvironment{diagram}{\\begin{nochess}}{$$\\showboard$$\\end{nochess}}\n"
      "\n\n\\begin{document}\n\n";
  ASSERT_GE(out.size(), preamble.size());
  EXPECT_EQ(out.substr(0, preamble.size()), preamble);

  const std::string heading = std::string(
                                  "\\textbf{\\sc Alpha Player 2100 -- Beta Player 1900}\\\\\n"
                                  "{\\em Test room, 2024.01.02}\\\\\n"
                                  "{\\small Annotation fixture, Round: 1}\\\\\n"
                                  "\\begin{mainline}{1-0}{Ostrak v") +
                              version_text + "}\n  1.      e4      e5\n";
  // Comparing from the end of the preamble shows that the heading follows it directly, with
  // nothing in between.
  EXPECT_EQ(out.substr(preamble.size(), heading.size()), heading);

  // The position before 4... Nf6, dark empty squares as "*".
  const std::string before =
      "  4.     Qh5     Nf6\n"
      "\\begin{diagram}\n\\board\n"
      "   {r*bqk*nr}\n"
      "   {pppp*ppp}\n"
      "   { *n* * *}\n"
      "   {* b p *Q}\n"
      "   { *B*P* *}\n"
      "   {* N * * }\n"
      "   {PPPP PPP}\n"
      "   {R B K NR}\n"
      "\\end{diagram}\n"
      "\\begin{center} \\begin{nochess}\n  {\\small Black to move.\n"
      "}\n \\end{nochess}\\end{center} \n\n\n"
      "   \\begin{variation}\\{";
  EXPECT_NE(out.find(before), std::string::npos) << out;
  std::regex played(R"(   \\begin\{variation\}\\\{[0-9]+:Mat01\\\}  4\. \.\.\. Nf6 5\. Qxf7#? )"
                    R"(\\wdecisive\n   \\end\{variation\}\n)");
  EXPECT_TRUE(std::regex_search(out, played)) << out;
  // Only the first annotation line gets the variation environment. This later one keeps the
  // indented layout in parentheses, with a LaTeX symbol as its glyph and a forced line break at
  // its end.
  EXPECT_TRUE(
      std::regex_search(out, std::regex(R"(\n                \(\{suggested 3:[-+][0-9.]+\} Qe7)"
                                        R"(( [^ ]+)+ \\[a-z]+\)\\\\\n)")))
      << out;

  // After the last move: the final diagram, the mainline's end and the
  // closing block, with the margin from White's view.
  const std::string closing =
      "  5.   Qxf7#\n       1-0 \\\\\n\\begin{diagram}\n\\board\n   {r*bqk* r}\n   {pppp*Qpp}\n";
  EXPECT_NE(out.find(closing), std::string::npos) << out;
  // The settings that the PGN output puts in braces in its heading come at the end here, after the
  // main line is closed.
  const std::string end =
      "{\\small Black to move.\n}\n \\end{nochess}\\end{center} \n\n\n"
      "\\end{mainline}\n"
      "\\begin{flushright}{\\small annotating for player Beta\\\\\n"
      "using a scoring margin of +0.50 pawns.\\\\\n"
      "search time limit is 1.00\\\\\n"
      " } \\end{flushright}\n\n\\end{document}\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

// A range ending in "b" stops the game after its first annotated move; the
// rest of the game is skipped, not taken for a game of its own.
TEST_F(Annotate, RangeEndingInBStopsAtTheFirstAnnotatedMove) {
  RunCaptured("annotate " + game + " b 4-b 0.5 1");
  const std::string out = ReadWholeFile(game + ".can");
  std::vector<std::string> lines = Lines(out);
  ASSERT_GE(lines.size(), 4u) << out;
  EXPECT_EQ(CountOccurrences(out, "[Event "), 1);
  // Move 5 must not be printed at all, since the game stops after 4... Nf6.
  EXPECT_EQ(out.find("  5."), std::string::npos);
  EXPECT_TRUE(std::regex_match(lines[18], kPlayedLine)) << lines[18];
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "       1-0 ");
  // Only the first game's moves up to the stop were replayed.
  EXPECT_EQ(::game.wtm, 1);
  // White is to move at move 5: the board stands right after 4... Nf6, and Qxf7# has not been
  // played.
  EXPECT_EQ(shared->move_number, 5);
}

// A game set up by a FEN tag with Black to move, then games without one:
// each starts from the standard position again, and a game cut short by an
// illegal move has the rest of its moves skipped, not read as games of their
// own. An abbreviation of the rows writes PGN.
TEST_F(Annotate, EachGameStartsFromItsOwnPosition) {
  const std::string games = directory + "/games.pgn";
  // In the second game 2... Ke7 is illegal because Black's own pawn is still on e7. The game must
  // end after 2. c4, and 3. Nc3 Nf6 must not appear.
  WriteWholeFile(games,
                 "[Event \"One\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R b K - 0 1\"]\n[Result \"*\"]\n\n"
                 "1... Kd7 2. Rh7+ Kc6 *\n\n"
                 "[Event \"Two\"]\n[Result \"*\"]\n\n1. d4 d5 2. c4 Ke7 3. Nc3 Nf6 *\n\n"
                 "[Event \"Three\"]\n[Result \"*\"]\n\n1. e4 *\n");
  // No game reaches move 99, so nothing is annotated and the output holds just the tags, the moves
  // and the results.
  CapturedRun run = RunCaptured("annotat " + games + " w 99 0.5 1");
  EXPECT_EQ(run.result, kCommandDone);
  EXPECT_FALSE(FileExists(games + ".html"));
  const std::string out = ReadWholeFile(games + ".can");
  // The dots fill White's column because the FEN gives Black the first move. An empty line comes
  // before the result when Black moved last, as here, but not after White's c4 or e4 below.
  EXPECT_NE(out.find("\n  1.     ...     Kd7\n  2.    Rh7+     Kc6\n\n       * \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  1.      d4      d5\n  2.      c4\n       * \n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("[Event \"Three\"]"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  1.      e4\n       * \n"), std::string::npos) << out;
  EXPECT_EQ(CountOccurrences(out, "[Event "), 3) << out;
  // The FEN of the first game must not linger, or the later games would be tied to its position.
  EXPECT_STREQ(::game.start_fen, "");
}

TEST_F(Annotate, RefusalsEndTheRunAndRestoreItsSettings) {
  // Too few words: the usage line, and nothing is opened.
  CapturedRun run = RunCaptured("annotate " + game + " b 4 0.5");
  EXPECT_EQ(run.text, "usage: annotate <file> <color> <moves> <margin> <time> [nmoves]\n");
  EXPECT_FALSE(FileExists(game + ".can"));

  run = RunCaptured("annotate " + directory + "/missing.pgn b 4 0.5 1");
  EXPECT_EQ(run.text, "unable to open " + directory + "/missing.pgn for input\n");
  EXPECT_FALSE(FileExists(directory + "/missing.pgn.can"));

  struct Case {
    const char* colour;
    const char* message;
    const char* sentence;  // the heading's comment line, or empty for none
  };
  // The colour is refused only after the heading has been written, so the file exists and holds
  // the tags. "bb" even gets the sentence for Black, although it is refused, while "x" gets none.
  const Case cases[] = {
      {"x", "invalid color specification, retry\n", ""},
      {"bb", "invalid color specification, retry\n", "{annotating only black moves.}"},
      {"Gamma", "Player name doesn't match any PGN name tag, retry\n",
       "{annotating for player Gamma}"},
  };
  for (const Case& c : cases) {
    // Set to a nonzero value for each case, so that a run which cleared it and returned early
    // without restoring it would be noticed below.
    swindle_mode = 1;
    run = RunCaptured("annotate " + game + " " + c.colour + " 4 0.5 1");
    EXPECT_EQ(run.text, c.message) << c.colour;
    const std::string out = ReadWholeFile(game + ".can");
    EXPECT_EQ(out.find("  1."), std::string::npos) << c.colour;
    std::vector<std::string> lines = Lines(out);
    ASSERT_GE(lines.size(), 11u) << c.colour;
    // Nine tag lines come from the fixture, which puts the annotator at index 9 and the colour
    // sentence, if there is one, at index 10.
    EXPECT_EQ(lines[9], std::string("[Annotator \"Ostrak v") + version_text + "\"]");
    // Without a colour sentence the margin line moves up into its place.
    if (c.sentence[0])
      EXPECT_EQ(lines[10], c.sentence) << c.colour;
    else
      EXPECT_EQ(lines[10], "{using a scoring margin of +0.50 pawns.}") << c.colour;
    EXPECT_EQ(modes.annotating, 0);
    EXPECT_EQ(swindle_mode, 1);
    EXPECT_EQ(shared->search_time, 0);
  }

  // Busy: the rows refuse while the engine thinks.
  shared->thinking = 1;
  // A busy engine is reported before any file is opened, hence no HTML file afterwards.
  EXPECT_EQ(RunCaptured("annotateh " + game + " b 4 0.5 1").result, kCommandBusy);
  shared->thinking = 0;
  EXPECT_FALSE(FileExists(game + ".html"));
}

// Two games whose tags hold markup and TeX characters.
const char* const kTwoGames =
    "[Event \"Club <night> & more\"]\n"
    "[Site \"Room_1 #2 $5 50% {x} ~y^ \\\"]\n"
    "[White \"<script>alert(1)</script>\"]\n"
    "[Black \"A & B\"]\n"
    "[WhiteElo \"1\"]\n[BlackElo \"2\"]\n"
    "[Result \"1-0\"]\n\n"
    "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n\n"
    "[Event \"Second\"]\n[White \"C\"]\n[Black \"D\"]\n[WhiteElo \"3\"]\n[BlackElo \"4\"]\n"
    "[Result \"0-1\"]\n\n"
    "1. f3 e5 2. g4 Qh4# 0-1\n";

// Runs a program through the shell; its exit code, with what it printed on
// both streams in `output`.
int RunProgram(const std::string& command, std::string* output) {
  // The redirection is appended to the command, so in a pipeline or an "&&" chain it applies to
  // the last program only. The result is -1 if the pipe cannot be opened or the shell does not
  // exit normally.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  output->clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProgramExists(const std::string& name) {
  std::string output;
  // The shell's own "command -v" exits with 0 only if the name can be found. Its output is
  // discarded, as just the exit code counts.
  return RunProgram("command -v " + name + " >/dev/null", &output) == 0;
}

// Every text the HTML writer copies from the game is escaped, and several
// games make one document: the header once, every game, the footer once.
TEST_F(Annotate, HtmlOfSeveralGamesIsOneWellFormedDocument) {
  // The file name has an ampersand and quotes because it is copied into the document's title and
  // must be escaped there too.
  const std::string games = directory + "/games&\"1\".pgn";
  WriteWholeFile(games, kTwoGames);
  RunCaptured("annotateh " + games + " wb 1-9 0.5 1");
  const std::string out = ReadWholeFile(games + ".html");
  EXPECT_EQ(out.find("<script>"), std::string::npos) << out;
  for (const char* line : {
           "[Event \"Club &lt;night&gt; &amp; more\"]<br>\n",
           "[White \"&lt;script&gt;alert(1)&lt;/script&gt;\"]<br>\n",
           "[Black \"A &amp; B\"]<br>\n",
           "games&amp;&quot;1&quot;.pgn.html</TITLE>\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(CountOccurrences(out, "<HTML>"), 1);
  EXPECT_EQ(CountOccurrences(out, "<BODY "), 1);
  EXPECT_EQ(CountOccurrences(out, "</BODY>"), 1);
  EXPECT_EQ(CountOccurrences(out, "[Event "), 2);
  const std::string end = "\n       0-1 <br>\n<br>\n</BODY>\n</HTML>\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);

  // The skip comes last so that the checks above run even where the tool is absent.
  if (!ProgramExists("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  std::string report;
  // The directory is quoted but the pattern is not, so the shell expands it and the special
  // characters in the file name need no quoting. With --noout only diagnostics are printed, which
  // is why the report must be empty.
  EXPECT_EQ(RunProgram("xmllint --html --noout '" + directory + "'/games*.html", &report), 0);
  EXPECT_EQ(report, "");
}

// The LaTeX writer escapes TeX's special characters and puts every game
// into one document, which compiles where LaTeX and the chess12 package are
// installed.
TEST_F(Annotate, LatexOfSeveralGamesIsOneDocument) {
  const std::string games = directory + "/games.pgn";
  WriteWholeFile(games, kTwoGames);
  RunCaptured("annotatet " + games + " wb 1-9 0.5 1");
  const std::string out = ReadWholeFile(games + ".tex");
  // The backslash at the end of the site tag counts as text and does not escape the closing quote.
  // The empty braces end a command name: without them "\textasciitilde" and the following y would
  // be read as one unknown command.
  EXPECT_NE(out.find("{\\em Room\\_1 \\#2 \\$5 50\\% \\{x\\} \\textasciitilde{}y"
                     "\\textasciicircum{} \\textbackslash{}, "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" 1 -- A \\& B 2}\\\\\n"), std::string::npos) << out;
  // Angle brackets stay as they are here, unlike in HTML. The game has no Round tag, so the
  // expected text stops before its value.
  EXPECT_NE(out.find("{\\small Club <night> \\& more, Round: "), std::string::npos) << out;
  EXPECT_EQ(CountOccurrences(out, "\\begin{document}"), 1);
  EXPECT_EQ(CountOccurrences(out, "\\end{document}"), 1);
  EXPECT_EQ(CountOccurrences(out, "\\begin{mainline}"), 2);
  // Each game has its own closing block, while the document is opened and closed once for all of
  // them.
  EXPECT_EQ(CountOccurrences(out, "\\end{flushright}"), 2);
  EXPECT_NE(out.find(" } \\end{flushright}\n\n\\textbf{\\sc C 3 -- D 4}"), std::string::npos)
      << out;
  const std::string end = " } \\end{flushright}\n\n\\end{document}\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);

  std::string found;
  // kpsewhich prints one path for each package it finds, so a count of exactly 2 means both are
  // installed. The tests before it keep it from being run where it does not exist.
  if (!ProgramExists("pdflatex") || !ProgramExists("kpsewhich") ||
      RunProgram("kpsewhich chess.sty bdfchess.sty | wc -l | grep -qx 2", &found) != 0)
    GTEST_SKIP() << "no LaTeX with the chess12 package installed";
  std::string report;
  // Changing the directory first keeps the files LaTeX writes inside the scratch directory. The
  // options stop it from waiting for input and make the first error end the run with a nonzero
  // code.
  EXPECT_EQ(RunProgram("cd '" + directory +
                           "' && pdflatex -interaction=nonstopmode -halt-on-error games.pgn.tex",
                       &report),
            0)
      << report;
}

TEST(AnnotateSymbols, ScoresFromWhitesViewChooseTheSymbol) {
  struct Case {
    int white_view;
    const char* glyph;
    const char* html;
    const char* latex;
  };
  // The values come in pairs on both sides of each limit: 151 is decisive and 150 is not, 71 and
  // 70 part the next two symbols, 31 and 30 the last. The negative half mirrors this for Black.
  const Case cases[] = {
      {151, "$18", "+-", "\\wdecisive"},    {150, "$16", "+/-", "\\wupperhand"},
      {71, "$16", "+/-", "\\wupperhand"},   {70, "$14", "+=", "\\wbetter"},
      {31, "$14", "+=", "\\wbetter"},       {30, "$10", "=", "\\equal"},
      {-30, "$10", "=", "\\equal"},         {-31, "$15", "=+", "\\bbetter"},
      {-70, "$15", "=+", "\\bbetter"},      {-71, "$17", "-/+", "\\bupperhand"},
      {-150, "$17", "-/+", "\\bupperhand"}, {-151, "$19", "-+", "\\bdecisive"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatLatexScoreSymbol(c.white_view, 1, 0, 0), c.glyph) << c.white_view;
    // With 0 as the second argument the score is Black's, so its sign is turned: -71 for Black is
    // 71 for White and gives "$16" both ways.
    EXPECT_STREQ(FormatLatexScoreSymbol(-c.white_view, 0, 0, 0), c.glyph) << c.white_view;
    EXPECT_STREQ(FormatLatexScoreSymbol(c.white_view, 1, 1, 0), c.html) << c.white_view;
    // The LaTeX flag wins when both flags are set.
    EXPECT_STREQ(FormatLatexScoreSymbol(c.white_view, 1, 1, 1), c.latex) << c.white_view;
    EXPECT_STREQ(FormatLatexScoreSymbol(-c.white_view, 0, 0, 1), c.latex) << c.white_view;
  }
}

TEST(AnnotateVariation, MoveNumbersFollowTheMovenumBit) {
  SearchBlock* root = shared->block[0];
  SetUpFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  // The moves of the line start at ply 1, so the state set up at ply 0 has to be copied there
  // first.
  root->ply_state[1] = root->ply_state[0];
  const uint64_t key = root->pos.hash_key;
  PrincipalVariation line{};
  const char* texts[] = {"e5", "Nf3", "Nc6", "Bb5"};
  int side = 0;
  for (int i = 0; i < 4; i++) {
    // Each text is read in the position reached by the moves before it, so every move is made on
    // the board before the next is parsed. Black starts, hence side 0 for plies 1 and 3.
    line.path[i + 1] = ParseMoveText(root, texts[i], i + 1, side, 1, 0);
    ASSERT_NE(line.path[i + 1], 0u) << texts[i];
    ApplyMove(root, i + 1, line.path[i + 1], side);
    side = !side;
  }
  // Moves must be taken back in reverse order with the side that made them: odd plies are Black's,
  // even ones White's. This returns the board to the root before the line is formatted.
  for (int i = 4; i >= 1; i--) RetractMove(root, i, line.path[i], (i & 1) ? 0 : 1);
  line.pathl = 4;

  const int kept_mask = shared->display_mask;
  const int kept_number = shared->move_number;
  // 23 has nothing to do with the position, which shows that the numbering starts from this field.
  // It goes up after each move by Black: 23. ... e5, then 24. Nf3 Nc6, then 25. Bb5.
  shared->move_number = 23;
  shared->display_mask = 0xcff;
  EXPECT_STREQ(FormatVariationText(root, 0, &line), " 23. ... e5 24. Nf3 Nc6 25. Bb5");
  shared->display_mask = 0xcff & ~0x40;
  EXPECT_STREQ(FormatVariationText(root, 0, &line), " e5 Nf3 Nc6 Bb5");
  // Formatting must leave the position as it found it; an unchanged hash key is the evidence.
  EXPECT_EQ(root->pos.hash_key, key);
  // This test has no fixture to clean up after it, so it restores the shared values and the
  // starting position itself.
  shared->display_mask = kept_mask;
  shared->move_number = kept_number;
  SetInitialPosition(&root->ply_state[0]);
  game.wtm = 1;
}

}  // namespace
