// Search reports: the variation line with move numbers, continuation and
// wrapping, the chess-server and xboard lines, the fail lines and the
// progress display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "driver/game.h"
#include "search/search.h"
#include "search/search_fixture.h"

namespace {

// Reports are built from the globals in shared and modes, so the fixture resets before and after
// each test; a root move count or noise level left by one test then does not leak into the next.
class SearchReportTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  // The general resets come first and the fixed values after them, so that the fixed values win.
  // Depth 3 is the " 3" that Head() expects.
  static void Reset() {
    ResetGameDefaults();
    ResetSearchTables();
    ResetGameModes();
    shared->root_move_count = 0;
    shared->noise_level = 0;
    shared->iteration_depth = 3;
    shared->search_clock_start = 0;
    shared->search_clock_now = 1234;
    Root()->nodes_searched = 5000;
    Root()->egtb_hits = 0;
  }

  // Parses the moves one after the other from the root into a line.
  PrincipalVariation Line(int side, const std::vector<const char*>& moves) {
    // Value-initialised, so path_end starts at 0 and the line is not extended from the table
    // unless a test sets it to 1. Moves are stored from path[1] on, path[i] being the move of ply
    // i.
    PrincipalVariation pv{};
    int s = side;
    int ply = 1;
    for (const char* text : moves) {
      // The text is parsed on the board reached so far, so each move has to be applied, and the
      // side turned, before the next one is parsed.
      Move m = MoveOf(text, ply, s);
      EXPECT_NE(m, 0u) << text;
      pv.path[ply] = m;
      ApplyMove(Root(), ply, m, s);
      s = !s;
      ply++;
    }
    // Undone last to first. After the loop above s is the side to move next, so it is turned
    // before each retract to name the side that made the move.
    for (int p = ply - 1; p >= 1; p--) {
      s = !s;
      RetractMove(Root(), p, pv.path[p], s);
    }
    pv.pathl = static_cast<uint8_t>(moves.size());
    return pv;
  }

  // The time 1234 prints as 12.34, and value is from the view of side. The line is passed by
  // reference because the call may lengthen it, which the hash-hit test checks on its own copy.
  std::string Show(int kind, int side, int value, PrincipalVariation& pv) {
    testing::internal::CaptureStdout();
    ShowVariation(Root(), kind, side, 1234, value, &pv);
    return testing::internal::GetCapturedStdout();
  }

  // The prefix is 36 characters wide: 15 blanks, 2 for the depth, 3 for the marker, 6 for the
  // time, 7 for the score and 3 blanks. Markers and scores passed in must keep these widths, since
  // a wrapped line is expected to be indented by the same 36.
  static std::string Head(const char* marker, const char* score) {
    return std::string(15, ' ') + " 3" + marker + " 12.34" + score + "   ";
  }
};

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

TEST_F(SearchReportTest, VariationWithMoveNumbers) {
  int white = SetUpRoot(kStart);
  PrincipalVariation pv = Line(white, {"e4", "e5", "Nf3", "Nc6"});
  const uint64_t key = Root()->pos.hash_key;
  EXPECT_EQ(Show(5, white, 25, pv), Head("-> ", "   0.25") + "1. e4 e5 2. Nf3 Nc6\n");
  EXPECT_STREQ(shared->report_text, " 1. e4 e5 2. Nf3 Nc6");
  EXPECT_EQ(Root()->pos.hash_key, key);  // the moves are taken back

  // A new best move (kind 6) prints with class "changes" and its own marker.
  EXPECT_EQ(Show(6, white, -150, pv), Head("   ", "  -1.50") + "1. e4 e5 2. Nf3 Nc6\n");

  // Without "movenum" the numbers are left out.
  shared->display_mask &= ~0x40;
  Show(5, white, 25, pv);
  EXPECT_STREQ(shared->report_text, " e4 e5 Nf3 Nc6");
}

TEST_F(SearchReportTest, BlackToMoveStartsWithEllipsis) {
  int black = SetUpRoot(kAfterE4);
  // Numbering starts from shared->move_number, not from the 1 in the FEN. Black's e5 belongs to
  // move 23 and the Nf3 after it opens move 24.
  shared->move_number = 23;
  PrincipalVariation pv = Line(black, {"e5", "Nf3", "Nc6"});
  std::string out = Show(5, black, 40, pv);
  EXPECT_STREQ(shared->report_text, " 23. ... e5 24. Nf3 Nc6");
  // The value is shown from White's view.
  EXPECT_EQ(out, Head("-> ", "  -0.40") + "23. ... e5 24. Nf3 Nc6\n");
}

TEST_F(SearchReportTest, LongVariationWrapsAtABlankFromThe35thCharacter) {
  int white = SetUpRoot(kStart);
  // Without its leading blank the text has blanks at characters 33 (before Ba4) and 37 (after it).
  // The first is too early for a break, so the line runs to 36 characters and Nf6 moves down.
  PrincipalVariation pv = Line(white, {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6"});
  EXPECT_EQ(Show(5, white, 25, pv), Head("-> ", "   0.25") +
                                        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4\n" +
                                        std::string(36, ' ') + "Nf6\n");
}

TEST_F(SearchReportTest, NoiseLevelHidesTheLineButKeepsTheText) {
  int white = SetUpRoot(kStart);
  PrincipalVariation pv = Line(white, {"d4", "d5"});
  // This level holds the line back. Posting is switched on too, so the empty output covers the
  // xboard line as well as the display line.
  shared->noise_level = 1000000;
  shared->noise_passed = 0;
  modes.post = 1;
  EXPECT_EQ(Show(5, white, 25, pv), "");
  EXPECT_STREQ(shared->report_text, " 1. d4 d5");
}

TEST_F(SearchReportTest, HashHitExtendsTheLineFromTheTable) {
  int white = SetUpRoot(kStart);
  PrincipalVariation pv = Line(white, {"e4"});
  // Marks the line as ended by a hash hit, which is what lets the display look for further moves
  // in the table.
  pv.path_end = 1;
  // Remember e5 as the best move of the position after e4.
  Move e4 = pv.path[1];
  // Table entries belong to a position, so e5 must be stored while e4 is on the board. The store
  // is given its move through pv[2].path[2], and the retract brings back the root from which the
  // display starts.
  ApplyMove(Root(), 1, e4, white);
  Move e5 = MoveOf("e5", 2, !white);
  Root()->pv[2].path[2] = e5;
  Root()->pv[2].pathl = 2;
  StorePvMoveInHash(Root(), 2, !white);
  RetractMove(Root(), 1, e4, white);

  Show(5, white, 25, pv);
  EXPECT_STREQ(shared->report_text, " 1. e4 e5 <HT>");
  EXPECT_EQ(pv.pathl, 2);
  EXPECT_EQ(pv.path[2], e5);
}

TEST_F(SearchReportTest, LineWithAnIllegalMoveIsShownUpToItAndNotExtended) {
  int white = SetUpRoot(kStart);
  PrincipalVariation pv = Line(white, {"e4", "e5", "Nf3"});
  // Nf3 twice in a row: the second is no move of Black.
  pv.path[4] = pv.path[3];
  // Written by hand, since Line() expects moves that parse as legal. The length counts the bad
  // move, so the display has to stop inside the line, after 3 of its 4 moves.
  pv.pathl = 4;
  pv.path_end = 1;
  // The table knows a move after 3... (Nc6), which must not replace it.
  for (int p = 1; p <= 3; p++) ApplyMove(Root(), p, pv.path[p], p % 2);
  // Black is to move at ply 4. In the loops around this, p % 2 gives the side: 1 for White on odd
  // plies, 0 for Black on even ones.
  Root()->pv[4].path[4] = MoveOf("Nc6", 4, !white);
  Root()->pv[4].pathl = 4;
  StorePvMoveInHash(Root(), 4, !white);
  for (int p = 3; p >= 1; p--) RetractMove(Root(), p, pv.path[p], p % 2);
  // A copy, because the call may write to pv; path and length must come out unchanged although
  // path_end asks for an extension.
  const PrincipalVariation before = pv;
  const uint64_t key = Root()->pos.hash_key;
  Show(5, white, 25, pv);
  EXPECT_STREQ(shared->report_text, " 1. e4 e5 2. Nf3 <HT>");
  EXPECT_EQ(pv.pathl, before.pathl);
  for (int i = 1; i <= before.pathl; i++) EXPECT_EQ(pv.path[i], before.path[i]) << i;
  EXPECT_EQ(Root()->pos.hash_key, key);
}

// Four knight moves out and back restore the start position, so the same texts parse again in each
// round: 16 rounds of 4 give 64 moves.
TEST_F(SearchReportTest, SixtyFourMoveVariationStaysInsideTheBuffer) {
  int white = SetUpRoot(kStart);
  std::vector<const char*> shuffle;
  for (int i = 0; i < 16; i++)
    for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8"}) shuffle.push_back(m);
  PrincipalVariation pv = Line(white, shuffle);
  ASSERT_EQ(pv.pathl, 64);
  pv.path_end = 1;
  // Ten-digit numbers make a full move 20 characters long, as in " 1000000000. Nf3 Nf6", so 32 of
  // them would need 640 before the mark. The last number, 1000000031, still fits a 32-bit int.
  shared->move_number = 1000000000;
  const uint64_t key = Root()->pos.hash_key;
  std::string out = Show(5, white, 25, pv);
  const size_t length = std::strlen(shared->report_text);
  // Strictly less, which leaves room for the terminating zero.
  EXPECT_LT(length, sizeof shared->report_text);
  EXPECT_EQ(std::string(shared->report_text).rfind(" 1000000000. Nf3 Nf6 1000000001. Ng1", 0), 0u);
  // The text is cut at a whole move and still ends with the hash-hit mark.
  EXPECT_EQ(std::string(shared->report_text).substr(length - 5), " <HT>");
  EXPECT_EQ(Root()->pos.hash_key, key);
  EXPECT_FALSE(out.empty());
}

// One call of PostSearchReport with the modes it runs under; expected is the whole output, and an
// empty string means that nothing may be printed.
struct ThinkingCase {
  int kind, wtm, value;
  uint64_t nodes;
  const char* text;
  int post_on, puzzling;
  const char* expected;
};

// The twelve-digit node count does not fit 32 bits and must print whole. The three empty results
// are a mate report (kind 1), posting switched off, and puzzling.
TEST_F(SearchReportTest, XboardThinkingLine) {
  const ThinkingCase cases[] = {
      {5, 1, 45, 123456789012ull, " 1. e4 e5", 1, 0,
       "\t 7     45     123 123456789012  1. e4 e5\n"},
      // White's view: a Black search's value is negated.
      {6, 0, 45, 10, " e5", 1, 0, "\t 7    -45     123     10  e5\n"},
      {2, 0, -32766, 10, " e5", 1, 0, "\t 7  32766     123     10  e5\n"},
      // A book text loses its first ten characters.
      {4, 1, 0, 0, "0123456789 e4 book", 1, 0, "\t 7      0     123      0  e4 book\n"},
      {1, 1, 3, 0, "mate", 1, 0, ""},
      {5, 1, 45, 10, " e4", 0, 0, ""},
      {5, 1, 45, 10, " e4", 1, 1, ""},
  };
  for (const ThinkingCase& c : cases) {
    modes.post = c.post_on;
    shared->puzzling = c.puzzling;
    testing::internal::CaptureStdout();
    PostSearchReport(c.kind, c.wtm, 7, 123, c.value, c.nodes, 0, c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.text;
  }
  // The last case leaves this at 1.
  shared->puzzling = 0;
}

// As above for the chess-server lines: level, ics, channel and title are copied into modes before
// the call.
struct ServerCase {
  int kind, level, ics, channel;
  const char* title;
  uint64_t nodes;
  int hits;
  const char* expected;
};

// Each kind needs its own kibitz level: 2 for kinds 1 and 2, with the moves added at 3, then 4, 5
// and 6 for kinds 4, 5 and 6. Adding 16 turns kibitz into whisper. Kind 5 is silent at 5000 nodes
// and speaks at 6000.
TEST_F(SearchReportTest, ChessServerLines) {
  const ServerCase cases[] = {
      {1, 2, 0, 0, "", 0, 0, "kibitz mate in 3 moves.\n\n"},
      {1, 1, 0, 0, "", 0, 0, ""},
      {2, 2, 0, 0, "", 1500000, 2, "kibitz ply=7; eval=+0.03; nps=1.5M; time=1.00; egtb=2\n"},
      {2, 3, 1, 0, "", 1500000, 0,
       "*kibitz ply=7; eval=+0.03; nps=1.5M; time=1.00; egtb=0\n*kibitz  e4 e5\n"},
      {2, 2 | 16, 0, 0, "", 1500000, 0, "whisper ply=7; eval=+0.03; nps=1.5M; time=1.00; egtb=0\n"},
      {4, 4, 0, 5, "Hall", 0, 0, "tell 5 (Hall)   e4 e5\n"},
      {4, 4, 0, 5, "", 0, 0, "tell 5  e4 e5\n"},
      {4, 3, 0, 0, "", 0, 0, ""},
      {5, 5, 0, 0, "", 5000, 0, ""},
      {5, 5, 0, 0, "", 6000, 4, "kibitz d7-> 6K/s 1.00 +0.03  e4 e5 egtb=4\n"},
      {6, 6, 0, 0, "", 6000, 0, "kibitz d7+ 6K/s 1.00 >(+0.03)  e4 e5 <re-searching>\n"},
      {6, 5, 0, 0, "", 6000, 0, ""},
  };
  for (const ServerCase& c : cases) {
    modes.kibitz_level = c.level;
    modes.ics_mode = c.ics;
    modes.server_channel = c.channel;
    // Written for each case, so that an empty title also wipes the "Hall" of an earlier one.
    std::snprintf(modes.server_channel_title, sizeof modes.server_channel_title, "%s", c.title);
    testing::internal::CaptureStdout();
    // Time 100 is one second, so 1500000 nodes read as 1.5M per second, and value 3 reads as
    // +0.03.
    PostSearchReport(c.kind, 1, 7, 100, 3, c.nodes, c.hits, " e4 e5");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.kind << " " << c.level;
  }
}

TEST_F(SearchReportTest, FailHighAndFailLowLines) {
  int white = SetUpRoot(kStart);
  shared->iteration_depth = 5;
  shared->search_clock_now = 250;
  shared->root_move_count = 1;
  shared->root_moves[0] = {0, MoveOf("e4", 1, white), kRootFailHigh1};
  Root()->pv[1] = Line(white, {"e4"});
  const std::string head = std::string(15, ' ') + " 5   " + "  2.50" + "     ";
  // The status bits add up from one fail high to the next, and the highest one set decides the
  // sign.
  const struct {
    uint8_t status;
    const char* sign;
  } stages[] = {{kRootFailHigh1, "+1"},
                {kRootFailHigh1 | kRootFailHigh2, "+3"},
                {kRootFailHigh1 | kRootFailHigh2 | kRootFailHigh3, "+M"}};
  for (const auto& stage : stages) {
    shared->root_moves[0].status = stage.status;
    testing::internal::CaptureStdout();
    ShowFailHigh(Root(), white);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), head + stage.sign + "   1. e4!!\n");
    EXPECT_STREQ(shared->report_text, " 1. e4!!");
  }

  // The three fail-high bits are still set here, yet the sign must be -1. Only the start and the
  // last 16 characters are compared, which leaves the time column out.
  testing::internal::CaptureStdout();
  ShowFailLow(Root(), white);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind(std::string(15, ' ') + " 5   ", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 16), "     -1   1. e4\n") << out;

  // Signs are from White's view, so Black failing high shows -1 and failing low +1.
  int black = SetUpRoot(kAfterE4);
  shared->search_clock_now = 250;
  shared->root_moves[0] = {0, MoveOf("e5", 1, black), kRootFailHigh1};
  Root()->pv[1] = Line(black, {"e5"});
  testing::internal::CaptureStdout();
  ShowFailHigh(Root(), black);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), head + "-1   1. ... e5!!\n");
  EXPECT_STREQ(shared->report_text, " 1. ... e5!!");
  testing::internal::CaptureStdout();
  ShowFailLow(Root(), black);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(out.size() - 20), "     +1   1. ... e5\n") << out;
}

TEST_F(SearchReportTest, ProgressShowsMovesLeftPerPly) {
  SetUpRoot(kStart);
  shared->root_move_count = 20;
  for (int i = 0; i < 20; i++) shared->root_moves[i] = {0, 0, 0};
  // Three of the 20 root moves are picked, which leaves the 17 of "1:17/20".
  for (int i = 0; i < 3; i++) shared->root_moves[i].status = kRootPicked;
  SearchBlock* b = Root();
  b->nprocs = 0;
  // The list of ply 2 runs from last[2] up to last[3]. A zero entry is a move already used, so two
  // zeros among five entries give "2:3/5".
  Move* list = b->move_list;
  const Move entries[] = {0, 5, 0, 7, 9};
  for (int i = 0; i < 5; i++) list[i] = entries[i];
  b->last[2] = list;
  b->last[3] = list + 5;
  testing::internal::CaptureStdout();
  ShowSearchProgress(b, 1, 0, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1:17/20  2:3/5  \n");
}

}  // namespace
