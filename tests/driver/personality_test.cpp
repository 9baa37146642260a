// The evaluation term commands and personality files: listing and changing
// terms by row, the derived tables, saving and loading personality files.
#include "driver/personality.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/command_output.h"
#include "driver/process.h"
#include "driver/settings.h"
#include "evaluation/evaluation.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

// Every term value, in row order.
std::vector<int32_t> TermValues() {
  std::vector<int32_t> values;
  for (const PersonalityTerm& term : personality_terms) {
    // Rows with an empty name or no value pointer hold nothing to save. RestoreTermValues has to
    // skip exactly the same rows.
    if (term.name[0] == '\0' || term.value == nullptr) continue;
    // A size of 0 means a single value, and a negative size counts by its magnitude, so 0 gives 1
    // and -64 would give 64.
    int n = term.size == 0 ? 1 : (term.size < 0 ? -term.size : term.size);
    values.insert(values.end(), term.value, term.value + n);
  }
  return values;
}

// Takes the flat list made by TermValues and walks the table in the same order with the same
// counts. If the two loops ever differ, every later term gets its neighbour's numbers.
void RestoreTermValues(const std::vector<int32_t>& values) {
  size_t at = 0;
  for (PersonalityTerm& term : personality_terms) {
    if (term.name[0] == '\0' || term.value == nullptr) continue;
    int n = term.size == 0 ? 1 : (term.size < 0 ? -term.size : term.size);
    for (int i = 0; i < n; i++) term.value[i] = values[at++];
  }
  // The loop writes straight into the term arrays, so the Black copies of the square tables still
  // hold the old numbers until they are mirrored again.
  MirrorPieceSquareTables();
}

// The newline that ends the text does not produce an extra entry. An empty last entry therefore
// means that the text ends in a blank line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Each number carries a leading blank, so the result can be appended directly to a row: a count of
// 3 from 100 with step -1 gives " 100 99 98". A step of 0 repeats one number.
std::string Numbers(int count, int first, int step) {
  std::string text;
  for (int i = 0; i < count; i++) {
    text += ' ';
    text += std::to_string(first + i * step);
  }
  return text;
}

// The commands under test change global terms, search settings, the personality path and at times
// the working directory, so all of these are saved before a test and put back after it.
class Personality : public testing::Test {
 protected:
  void SetUp() override {
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    personality_loading = 0;
    saved_terms = TermValues();
    // Kept as a plain list, so the order here must match the indices used in TearDown.
    saved_settings = {one_reply_extension, check_extension, mate_threat_extension,
                      null_reduction_min, null_reduction_max};
    CopyText(saved_path, sizeof saved_path, personality_path);
    directory = MakeScratchDirectory("personality");
    ASSERT_FALSE(directory.empty());
    ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
  }
  void TearDown() override {
    RestoreTermValues(saved_terms);
    one_reply_extension = saved_settings[0];
    check_extension = saved_settings[1];
    mate_threat_extension = saved_settings[2];
    null_reduction_min = saved_settings[3];
    null_reduction_max = saved_settings[4];
    CopyText(personality_path, sizeof personality_path, saved_path);
    personality_loading = 0;
    EXPECT_EQ(chdir(saved_cwd), 0);
  }
  // Points the personality commands at the scratch directory. A test that saves or loads by a bare
  // name needs this first, or it would use the path the program was set to.
  void UseDirectory() { CopyText(personality_path, sizeof personality_path, directory.c_str()); }

  std::vector<int32_t> saved_terms;
  std::vector<int> saved_settings;
  char saved_path[128];
  char saved_cwd[4096];
  std::string directory;
};

TEST_F(Personality, SingleValueTerms) {
  CapturedRun out = RunCaptured("evaluation 1 120");
  EXPECT_EQ(out.result, kCommandDone);
  EXPECT_EQ(out.text, "pawn value                       old:100  new:120\n");
  EXPECT_EQ(pawn_value, 120);
  // A missing number reads as 0.
  EXPECT_EQ(Output("evaluation 1"), "pawn value                       old:120  new:0\n");
  // The missing number really stores 0 and is not treated as a question about the current value.
  EXPECT_EQ(pawn_value, 0);
  EXPECT_EQ(Output("evaluation 2 310 320"), "this eval term requires exactly 1 value.\n");
  // Too many values are refused as a whole. The first of them, 310, must not have been stored.
  EXPECT_EQ(knight_value, 300);
  Output("evaluation 6 -40");
  EXPECT_EQ(bad_trade, -40);
}

TEST_F(Personality, ArrayTermNeedsAllItsValues) {
  EXPECT_EQ(Output("evaluation 64 0 40"),
            "this eval term (bishop pair                      [64]) requires exactly 3 values.\n");
  // The default 30 is still there, so the count is checked before any value is written.
  EXPECT_EQ(bishop_pair[1], 30);
  EXPECT_EQ(Output("evaluation 64 0 40 80"),
            "64  bishop pair                     \n"
            "old:\n"
            "      0  30  60 \n"
            "new:\n"
            "      0  40  80 \n");
  EXPECT_EQ(bishop_pair[0], 0);
  EXPECT_EQ(bishop_pair[1], 40);
  EXPECT_EQ(bishop_pair[2], 80);
}

TEST_F(Personality, TableTermsAreGivenRankEightFirst) {
  // The values 0..63 in file order: a8..h8 first, h1 last.
  Output("evaluation 30" + Numbers(64, 0, 1));
  EXPECT_EQ(pawn_pst[56], 0);   // a8
  EXPECT_EQ(pawn_pst[63], 7);   // h8
  EXPECT_EQ(pawn_pst[0], 56);   // a1
  EXPECT_EQ(pawn_pst[28], 36);  // e4: rank 4 is the fifth row given
  // The Black copy follows at once: e4 of White's table is e5 of Black's.
  EXPECT_EQ(black_pawn_pst[36], 36);
  // Black's table is the same flip applied to White's. The file stays and the rank is reversed, so
  // one formula covers all 64 squares.
  for (int s = 0; s < 64; s++) EXPECT_EQ(black_pawn_pst[s], pawn_pst[s ^ 56]);

  Output("evaluation 53" + Numbers(64, 100, -1));
  // The first number given is 100 and belongs to a8, index 56. For Black that is index 0, since 0
  // ^ 56 = 56.
  EXPECT_EQ(knight_outpost[56], 100);
  EXPECT_EQ(black_knight_outpost[0], 100);
}

TEST_F(Personality, KingSafetyMatrixFollowsItsVectors) {
  // The default entry is checked first so that the zeros below are known to come from the
  // commands.
  EXPECT_EQ(king_safety_matrix[3][3], 56);
  Output("evaluation 108" + Numbers(16, 0, 0));
  Output("evaluation 109" + Numbers(16, 0, 0));
  for (int j = 0; j < 16; j++)
    for (int a = 0; a < 16; a++) EXPECT_EQ(king_safety_matrix[j][a], 0);
  Output("evaluation 109" + Numbers(16, 0, 10));
  // Row 108 is still all zero, so the entry shows the second vector alone: its value at index 5 is
  // 0 + 5 * 10 = 50. This also fixes which index belongs to which vector.
  EXPECT_EQ(king_safety_matrix[0][5], 50);
}

TEST_F(Personality, RowsThatNameNoTermChangeNothing) {
  // The numbers 0, -1, 126, 255 and 256 lie outside the terms, whose last row is 125, while 7 and
  // 20 lie between real rows. A word and a missing row number are tried as well.
  for (const char* line : {"evaluation 0 5", "evaluation 7 5", "evaluation 20 5",
                           "evaluation 126 5", "evaluation 255 5", "evaluation 256 5",
                           "evaluation -1 5", "evaluation pawn 5", "evaluation"}) {
    SCOPED_TRACE(line);
    CapturedRun out = RunCaptured(line);
    EXPECT_EQ(out.result, kCommandDone);
    EXPECT_FALSE(out.text.empty());
    EXPECT_EQ(TermValues(), saved_terms);
  }
}

TEST_F(Personality, ListShowsEveryRowInItsForm) {
  std::vector<std::string> lines = Lines(Output("evaluation list"));
  // Gives the index of the line and not just whether it exists, because the checks on arrays and
  // tables look at the lines that follow their heading. The match is on the whole line, trailing
  // blanks included.
  auto find = [&](const std::string& text) {
    for (size_t i = 0; i < lines.size(); i++)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(lines.front(), "------------raw piece values----------------");
  EXPECT_GE(find("  1  pawn value                           100"), 0);
  EXPECT_GE(find("125  development not castled               20"), 0);
  int pair = find(" 64  bishop pair                     ");
  ASSERT_GE(pair, 0);
  EXPECT_EQ(lines[pair + 1], "      0  30  60 ");
  int pawn_table = find(" 30  pawn piece/square table         ");
  ASSERT_GE(pawn_table, 0);
  EXPECT_EQ(lines[pawn_table + 1], "      0   0   0   0   0   0   0   0  | 8");
  EXPECT_EQ(lines[pawn_table + 2], "     40  40  40  40  40  40  40  40  | 7");
  // The eight ranks follow the heading from 8 down to 1, so rank r is at offset 9 - r and offset 7
  // is rank 2. The rule and the file letters come after them.
  EXPECT_EQ(lines[pawn_table + 7], "      0   0   0 -10 -10   0   0   0  | 2");
  EXPECT_EQ(lines[pawn_table + 9], "    ---------------------------------");
  EXPECT_EQ(lines[pawn_table + 10], "      a   b   c   d   e   f   g   h");
  EXPECT_EQ(lines.back(), "");
  EXPECT_GE(find("------------development scoring-------------"), 0);
}

TEST_F(Personality, ArraysBreakIntoLinesByTheirLength) {
  // The size alone decides the layout. Lengths up to 16 stay on one line, while 72 is split into 9
  // lines of 8, 128 into 8 of 16 and 20 into 2 of 10.
  struct Case {
    int size;
    int lines;
    int per_line;
  } cases[] = {{8, 1, 8},  {9, 1, 9},    {3, 1, 3},   {16, 1, 16},
               {72, 9, 8}, {128, 8, 16}, {10, 1, 10}, {20, 2, 10}};
  // Large enough for the longest case, 128, so no call reads past the end.
  int32_t values[128] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    PrintSquareValues(values, c.size);
    std::fflush(stdout);
    std::string text = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(static_cast<int>(lines.size()), c.lines);
    EXPECT_EQ(text.back(), '\n');
    // A line starts with four blanks, and each value takes three columns and a blank. A zero is
    // therefore "  0 ".
    std::string row = "    ";
    for (int i = 0; i < c.per_line; i++) row += "  0 ";
    EXPECT_EQ(lines[0], row);
  }
}

TEST_F(Personality, SaveFileNames) {
  UseDirectory();
  EXPECT_EQ(Output("personality save mine"),
            "saving personality to file \"" + directory + "/mine.opf\"\n");
  EXPECT_TRUE(FileExists(directory + "/mine.opf"));
  Output("personality save other.opf");
  EXPECT_TRUE(FileExists(directory + "/other.opf"));
  // The ending is added when it is missing and not a second time when the name already has it.
  EXPECT_FALSE(FileExists(directory + "/other.opf.opf"));
  // A name with "/" is a path of its own.
  ASSERT_EQ(mkdir((directory + "/dir").c_str(), 0700), 0);
  // Names with "/" that are not absolute are taken from the working directory, so the test moves
  // into the scratch directory before it saves to "dir/mine".
  ASSERT_EQ(chdir(directory.c_str()), 0);
  CopyText(personality_path, sizeof personality_path, ".");
  Output("personality save dir/mine");
  EXPECT_TRUE(FileExists(directory + "/dir/mine.opf"));
  Output("personality save " + directory + "/dir/full");
  EXPECT_TRUE(FileExists(directory + "/dir/full.opf"));
  // Saving does not create directories. A missing one is reported with the name as typed, before
  // any ending is added.
  EXPECT_EQ(Output("personality save nodir/x"),
            "ERROR.  Unable to open personality file nodir/x for writing\n");
  // Loading takes the name as given: ./mine does not exist.
  EXPECT_EQ(Output("personality load mine"), "Loading personality file ./mine\n");
  // Other second words do nothing.
  EXPECT_EQ(Output("personality show mine"), "");
}

TEST_F(Personality, SavedFileLoadsBackExactly) {
  UseDirectory();
  Output("evaluation 1 95");
  // The arrays are chosen for their different shapes: 8 values, two boards of 64, one board, and
  // 72. Running numbers are used because a swap or a shift on the way through the file would then
  // show.
  Output("evaluation 33" + Numbers(8, -3, 7));
  Output("evaluation 40" + Numbers(128, 90, -1));
  Output("evaluation 80" + Numbers(64, -32, 1));
  Output("evaluation 76" + Numbers(72, 5, 1));
  // Extensions are held in quarter plies, so 2, 4 and 1 must appear in the file as 0.50, 1.00 and
  // 0.25.
  one_reply_extension = 2;
  check_extension = 4;
  mate_threat_extension = 1;
  null_reduction_min = 8;
  null_reduction_max = 20;
  std::vector<int32_t> values = TermValues();
  Output("personality save round");

  std::string text = ReadWholeFile(directory + "/round.opf");
  std::vector<std::string> lines = Lines(text);
  ASSERT_GT(lines.size(), 6u);
  EXPECT_EQ(lines[0], std::string("# Ostrak v") + version_text + " personality file");
  EXPECT_EQ(lines[1], "extension/onerep      0.50");
  EXPECT_EQ(lines[2], "extension/check       1.00");
  EXPECT_EQ(lines[3], "extension/mate        0.25");
  // The stored reductions go back to plies by taking off 4 and dividing by 4: 8 becomes 1 and 20
  // becomes 4. Loading reverses this.
  EXPECT_EQ(lines[4], "selective             1 4");
  // What follows "->" is the term's name for a human reader. It is cut off when the line is
  // loaded, so it does not count as further values.
  EXPECT_EQ(lines[5], "evaluation   1      95  -> pawn value                      ");
  EXPECT_NE(text.find("\nevaluation  64 0 30 60   -> bishop pair                     \n"),
            std::string::npos);
  // Tables are written rank 8 first.
  EXPECT_NE(text.find("\nevaluation  30 0 0 0 0 0 0 0 0 40 40 40 40 40 40 40 40 10 10 10 30 "),
            std::string::npos);

  // Terms and settings are moved away from the saved state first, so that the checks after loading
  // can be met only by what the file says.
  RestoreTermValues(saved_terms);
  one_reply_extension = check_extension = mate_threat_extension = 0;
  null_reduction_min = null_reduction_max = 0;
  CapturedRun out = RunCaptured("personality load round.opf");
  EXPECT_EQ(out.result, kCommandDone);
  // Nothing but the loading line: no term or setting changes are shown.
  EXPECT_EQ(out.text, "Loading personality file " + directory + "/round.opf\n");
  EXPECT_EQ(TermValues(), values);
  EXPECT_EQ(one_reply_extension, 2);
  EXPECT_EQ(check_extension, 4);
  EXPECT_EQ(mate_threat_extension, 1);
  EXPECT_EQ(null_reduction_min, 8);
  EXPECT_EQ(null_reduction_max, 20);
  // The flag keeps the rows quiet while a file loads. If it stayed set, later commands would
  // change terms without answering.
  EXPECT_EQ(personality_loading, 0);
  // Loading has to rebuild the Black tables too, or the two sides would be scored by different
  // numbers.
  for (int s = 0; s < 64; s++) EXPECT_EQ(black_king_pst_normal[s], king_pst_normal[s ^ 56]);
}

// The null move switched off is saved as "selective -1 -1" and loads back
// as off, beside the refusal of reductions below 0.
TEST_F(Personality, NullMoveOffLoadsBack) {
  UseDirectory();
  null_reduction_min = null_reduction_max = 0;
  Output("personality save off");
  // Off is stored as 0, which the conversion writes as (0 - 4) / 4 = -1. Read back, -1 * 4 + 4 is
  // 0 again.
  EXPECT_NE(ReadWholeFile(directory + "/off.opf").find("\nselective             -1 -1\n"),
            std::string::npos);
  // Nonzero values are put in before loading, so the zeros checked below must come from the file.
  null_reduction_min = 12;
  null_reduction_max = 16;
  Output("personality load off.opf");
  EXPECT_EQ(null_reduction_min, 0);
  EXPECT_EQ(null_reduction_max, 0);
}

TEST_F(Personality, LoadedLinesAreData) {
  UseDirectory();
  // The first line of the file would create this marker if it were passed to a shell, so its
  // absence shows that the line was not run.
  std::string marker = directory + "/shell_ran";
  WriteWholeFile(directory + "/lines", "!touch " + marker +
                                           "\n"
                                           "# a comment\n"
                                           "evaluation 2 333\r\n"
                                           "evaluation 3 344 -> the rest is cut\n"
                                           "not a command\n"
                                           "evaluation 4 555");
  // The other lines try a carriage return, a "->" comment, an unknown line and a last line without
  // a newline. The three terms set around them show that none of these ends the loading.
  CapturedRun out = RunCaptured("personality load lines");
  EXPECT_EQ(out.result, kCommandDone);
  EXPECT_FALSE(FileExists(marker));
  EXPECT_EQ(knight_value, 333);
  EXPECT_EQ(bishop_value, 344);
  EXPECT_EQ(rook_value, 555);
}

// A personality file only sets terms, extensions and selectivity: an
// "ostrak.opf" that holds commands writing files, removing the log or ending
// the engine has them refused, line by line, and start-up goes on.
TEST(PersonalityFile, OnlySettingsLoadAndOtherLinesAreRefusedByLine) {
  EngineProcess engine;
  // Written before Start, so that the engine finds the file by itself while starting and no
  // command has to load it.
  engine.WriteFile("ostrak.opf",
                   "# Ostrak v20.14 personality file\n"
                   "savepos written.txt\n"
                   "log off\n"
                   "extension/check       0.50\n"
                   "evaluation save terms\n"
                   "personality load ostrak.opf\n"
                   "quit\n"
                   "evaluation   2     333  -> knight value\n"
                   "extension/mate        0.75\n");
  engine.Start();
  // The same "savepos" that is refused in the file is sent here as a normal command. Its file
  // appears, so the refusal belongs to the loading and not to the command.
  engine.Send("extensions\nsavepos after.txt\nquit\n");
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  for (int line : {2, 3, 5, 6, 7}) {
    std::string refused = "ERROR.  ./ostrak.opf line " + std::to_string(line) +
                          " is no evaluation, extension or selectivity setting, ignored\n";
    EXPECT_NE(out.find(refused), std::string::npos) << line << "\n" << out;
  }
  for (int line : {1, 4, 8, 9})
    EXPECT_EQ(out.find("ostrak.opf line " + std::to_string(line) + " "), std::string::npos) << out;
  EXPECT_FALSE(engine.Exists("written.txt"));
  EXPECT_FALSE(engine.Exists("terms.opf"));
  // The log still exists, so the "log off" in the file did not take effect.
  EXPECT_TRUE(engine.Exists("log.001"));
  // Loading went on past the refused lines and the engine kept running.
  EXPECT_NE(out.find("in-check extension...................0.50\n"), std::string::npos) << out;
  EXPECT_NE(out.find("mate thrt extension..................0.75\n"), std::string::npos) << out;
  EXPECT_TRUE(engine.Exists("after.txt"));
}

TEST_F(Personality, FileThatLoadsItselfStops) {
  UseDirectory();
  // The file names itself in its second line. If that line were followed, loading would nest
  // without end, and the run would not get back to the checks below.
  WriteWholeFile(directory + "/self", "evaluation 2 301\npersonality load self\n");
  RunCaptured("personality load self");
  EXPECT_EQ(knight_value, 301);
  // Zero here shows that the loading state was fully left, even with the nested request in the
  // file.
  EXPECT_EQ(personality_loading, 0);
}

TEST_F(Personality, EvaluationSaveWritesACommandFile) {
  // This command writes to the working directory and does not use the personality path, so the
  // test has to move there.
  ASSERT_EQ(chdir(directory.c_str()), 0);
  Output("evaluation 64 0 35 70");
  EXPECT_EQ(Output("evaluation save x"), "saving to file \"x.opf\"\n");
  std::string text = ReadWholeFile(directory + "/x.opf");
  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ(text.substr(0, text.find('\n')), "evaluation   1     100");
  // The file ends in "exit" without a newline, which is why the last five characters are compared
  // directly.
  EXPECT_EQ(text.substr(text.size() - 5), "\nexit");
  EXPECT_NE(text.find("\nevaluation  64 0 35 70 \n"), std::string::npos);
  // Unlike a saved personality, this file has no names after the values.
  EXPECT_EQ(text.find("->"), std::string::npos);

  // Every line but "exit" is a command that sets its term again.
  std::vector<int32_t> values = TermValues();
  // The terms go back to their old values, so the replay below has to bring back the changed
  // bishop pair by itself.
  RestoreTermValues(saved_terms);
  for (const std::string& line : Lines(text)) {
    if (line == "exit") continue;
    EXPECT_EQ(RunCaptured(line).result, kCommandDone) << line;
  }
  EXPECT_EQ(TermValues(), values);

  EXPECT_EQ(Output("evaluation save nodir/x"),
            "evaluation: no term at row save\n");  // "/" splits the line
  // A file that cannot be written (root writes anywhere).
  if (getuid() != 0) {
    // The mode 0500 allows listing and entering the directory but not creating files in it.
    EXPECT_EQ(chmod(directory.c_str(), 0500), 0);
    EXPECT_EQ(Output("evaluation save y"), "ERROR.  Unable to open y for writing\n");
    // Write permission is returned so that the scratch directory can be removed later.
    chmod(directory.c_str(), 0700);
  }
}

TEST_F(Personality, ChangedPawnTermsReachTheNextEvaluation) {
  SetUpFen("4k3/pp6/8/8/8/8/P7/4K3 w - -");
  // Picks the line of the score report that starts with "pawn evaluation". It gives an empty
  // string when there is none, which the check on the first result turns into a failure.
  auto pawn_line = [] {
    for (const std::string& line : Lines(Output("score")))
      if (line.rfind("pawn evaluation", 0) == 0) return line;
    return std::string();
  };
  std::string before = pawn_line();
  ASSERT_FALSE(before.empty());
  // The row takes nine values. The position on the board is the same before and after, so a pawn
  // score remembered from the first evaluation would show up here as an unchanged line.
  Output("evaluation 35 0 100 100 100 100 100 100 100 100");
  EXPECT_NE(pawn_line(), before);
}

}  // namespace
