// The PGN reader: tag lines and their values, move tokens stripped of move
// numbers, comments, variations and glyphs skipped, suggestions from skipped
// groups, FEN tags, and move tokens parsed into legal moves.
#include "driver/pgn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/command_output.h"
#include "driver/game.h"
#include "driver/input.h"
#include "position/position.h"
#include "support/engine.h"

namespace {

// A game with the usual decorations: tags (one a player title, one a date of
// the event), brace comments holding ";" and parentheses, nested
// variations, glyphs, move numbers with "...", a rest-of-line comment and
// the result.
const char* const kGame =
    "[Event \"Casual game\"]\n"
    "[Site \"London\"]\n"
    "[Date \"1851.06.21\"]\n"
    "[Round \"-\"]\n"
    "  [White \"Anderssen, Adolf\"]\n"
    "[WhiteTitle \"none\"]\n"
    "[Black \"Kieseritzky, Lionel\"]\n"
    "[BlackElo \"2100\"]\n"
    "[Result \"1-0\"]\r\n"
    "[EventDate \"1851.??.??\"]\n"
    "\n"
    "1. e4 e5 2. Nf3 {the main line; a comment (with parentheses)} Nc6 3. Bc4\n"
    "(3. Bb5 a6 (3... Nf6 4. O-O) 4. Ba4) 3... Bc5 $1 4. b4!? Bxb4 5.c3 ; e4 is no move\n"
    "5...Ba5 6. 0-0 Nf6 ! 7. d4 {play 25} exd4 8. cxd4 1-0\n";

// The moves as mode 0 returns them. "5.c3" has lost its number, "b4!?" keeps the marks joined to
// it, the lone "!" after Nf6 is gone, and "0-0" keeps its zeros.
const char* const kGameMoves[] = {"e4", "e5",  "Nf3", "Nc6", "Bc4", "Bc5",  "b4!?", "Bxb4",
                                  "c3", "Ba5", "0-0", "Nf6", "d4",  "exd4", "cxd4"};

// The reader keeps its state between calls, and the position, the tag values and history_file are
// globals. Each test therefore starts from a reset reader and the initial position, and leaves
// both that way.
class PgnReader : public testing::Test {
 protected:
  void SetUp() override {
    shared->thinking = shared->pondering = 0;
    modes.xboard_mode = 0;
    kept_history = history_file;
    history_file = std::tmpfile();
    StartFresh();
    // TagLinesAndTheirValues expects this field to be still empty after a WhiteTitle tag, so a
    // value left by earlier code must not remain.
    CopyText(pgn_white_elo, kPgnTagSize, "");
    // A call without a stream resets the reader; its line count starts again from 0.
    ReadPgnItem(nullptr, 0);
  }
  void TearDown() override {
    // A test that closes the stream itself must set it to null, or it would be closed twice here.
    if (stream) std::fclose(stream);
    // The temporary file is closed before the pointer is put back; in the other order the saved
    // file would be closed instead.
    std::fclose(history_file);
    history_file = kept_history;
    StartFresh();
    ReadPgnItem(nullptr, 0);
  }
  static void StartFresh() {
    game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    game.wtm = 1;
    shared->move_number = 1;
  }
  // ASSERT_NE can only be used in a function returning void, so the stream is handed over through
  // the member.
  void Open(const std::string& text) {
    stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fputs(text.c_str(), stream);
    // Going back to the start lets the reader see the text, and C requires a repositioning between
    // writing and reading the same stream.
    std::rewind(stream);
  }
  // Every item up to the end: (result, input_line).
  std::vector<std::pair<int, std::string>> ReadAll(int mode) {
    std::vector<std::pair<int, std::string>> items;
    // Each call overwrites input_line, so its text is copied into a string before the next one.
    // The end itself is not stored.
    for (int result; (result = ReadPgnItem(stream, mode)) != kPgnEnd;)
      items.emplace_back(result, input_line);
    return items;
  }
  std::vector<std::string> Moves(const std::vector<std::pair<int, std::string>>& items) {
    std::vector<std::string> moves;
    for (const auto& item : items)
      if (item.first == kPgnMove) moves.push_back(item.second);
    return moves;
  }
  FILE* stream = nullptr;
  FILE* kept_history = nullptr;
};

TEST_F(PgnReader, TagLinesAndTheirValues) {
  Open(kGame);
  std::vector<std::string> tags;
  // The loop has already consumed the first item that is not a tag, so that item is checked
  // through result and input_line instead of being read again.
  int result;
  while ((result = ReadPgnItem(stream, 0)) == kPgnTag) tags.push_back(input_line);
  EXPECT_EQ(result, kPgnMove);
  EXPECT_STREQ(input_line, "e4");
  // Fatal on a mismatch, because the lines below index up to tags[8].
  ASSERT_EQ(tags.size(), 10u);
  EXPECT_EQ(tags[0], "[Event \"Casual game\"]");
  // Leading blanks keep a tag line; a carriage return becomes a blank.
  EXPECT_EQ(tags[4], "  [White \"Anderssen, Adolf\"]");
  EXPECT_EQ(tags[8], "[Result \"1-0\"] ");
  EXPECT_STREQ(pgn_event, "Casual game");
  EXPECT_STREQ(pgn_site, "London");
  EXPECT_STREQ(pgn_date, "1851.06.21");
  EXPECT_STREQ(pgn_round, "-");
  // A title or a date of the event does not replace the name or the event.
  EXPECT_STREQ(pgn_white, "Anderssen, Adolf");
  EXPECT_STREQ(pgn_white_elo, "");
  EXPECT_STREQ(pgn_black, "Kieseritzky, Lionel");
  EXPECT_STREQ(pgn_black_elo, "2100");
  EXPECT_STREQ(pgn_result, "1-0");
}

TEST_F(PgnReader, ModeZeroGivesTheMovesOfTheMainLineOnly) {
  Open(kGame);
  auto items = ReadAll(0);
  std::vector<std::string> expected(std::begin(kGameMoves), std::end(kGameMoves));
  expected.push_back("-0");  // the result, which ParsePgnMove refuses
  EXPECT_EQ(Moves(items), expected);
  for (const auto& item : items) EXPECT_TRUE(item.first == kPgnTag || item.first == kPgnMove);
  // Ten tag lines, one blank line and three lines of moves. Mode -2 still reports the count after
  // the end of the stream was reached.
  EXPECT_EQ(ReadPgnItem(stream, -2), 14);  // lines read
}

TEST_F(PgnReader, TheMovesParseAsTheLegalGame) {
  Open(kGame);
  SearchBlock* block = shared->block[0];
  std::vector<std::string> played;
  int side = 1;
  for (int result; (result = ReadPgnItem(stream, 0)) != kPgnEnd;) {
    if (result != kPgnMove) continue;
    int move = ParsePgnMove(block, input_line, 0, side);
    if (std::strcmp(input_line, "-0") == 0) {
      EXPECT_EQ(move, 0);
      continue;
    }
    ASSERT_GT(move, 0) << input_line;
    // The text is made before the move is applied, since SAN depends on the position the move is
    // played from.
    played.push_back(FormatMoveText(block, move, 0, side));
    ApplyGameMove(block, move, side);
    // The side changes only after a move was played; the refused result token leaves the loop body
    // earlier.
    side = !side;
  }
  // Compared with kGameMoves, the parsed moves come out normalised: "b4!?" becomes "b4" and "0-0"
  // becomes "O-O".
  const std::vector<std::string> san = {"e4", "e5",  "Nf3", "Nc6", "Bc4", "Bc5",  "b4",  "Bxb4",
                                        "c3", "Ba5", "O-O", "Nf6", "d4",  "exd4", "cxd4"};
  EXPECT_EQ(played, san);
}

TEST_F(PgnReader, ModeOneReportsTheFirstMoveLikeWordOfEachGroup) {
  Open(kGame);
  std::vector<std::pair<int, std::string>> groups;
  for (const auto& item : ReadAll(1))
    if (item.first == kPgnSuggestion) groups.push_back(item);
  // A comment whose first word is text gives that word; the variation its
  // first move; the nested variation belongs to the outer one.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].second, "the");
  EXPECT_EQ(groups[1].second, "Bb5");
  // This group is {play 25}. The rest-of-line comment before it, "; e4 is no move", gives no
  // suggestion, which is why there are only three groups.
  EXPECT_EQ(groups[2].second, "play");

  // A number joined to the word stays in a suggestion, "13.Nc3", though it is stripped from a
  // move. The empty braces give no item at all.
  Open("13. Be2 (13.Nc3 Nf6) 13... Nf6 {} 14. O-O\n");
  auto items = ReadAll(1);
  const std::vector<std::pair<int, std::string>> expected = {
      {kPgnMove, "Be2"}, {kPgnSuggestion, "13.Nc3"}, {kPgnMove, "Nf6"}, {kPgnMove, "O-O"}};
  EXPECT_EQ(items, expected);
}

TEST_F(PgnReader, TokensAndWhatComesBack) {
  // Each text is read in mode 0 and only its moves are compared. A result loses its first digit,
  // so "1/2-1/2" comes back as "/2-1/2", while lone numbers, glyphs and "*" give nothing.
  struct Case {
    const char* text;
    std::vector<std::string> moves;
  } cases[] = {
      {"12.Nf3 12...Nf3 12. $1 ! ? * 12...", {"Nf3", "Nf3"}},
      {"O-O 0-0 0-0-0 12.0-0 O-O-O+", {"O-O", "0-0", "0-0-0", "0-0", "O-O-O+"}},
      {"1-0 0-1 1/2-1/2", {"-0", "-1", "/2-1/2"}},
      // A move in the same word as an opening brace or parenthesis belongs
      // to the group.
      {"Nf3{good} e5 Nc3(Nf3) d5", {"e5", "d5"}},
      {"e4 {a comment\nover (two lines} e5 (1... c5\n2. Nf3) Nf3", {"e4", "e5", "Nf3"}},
      {"e4; e5\nd4 ;c5\nc4", {"e4", "d4", "c4"}},
      {"e4 {; e5\n} d4", {"e4", "d4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReadPgnItem(nullptr, 0);
    Open(c.text);
    EXPECT_EQ(Moves(ReadAll(0)), c.moves);
    std::fclose(stream);
    // Cleared so that TearDown does not close the same stream again after the last case.
    stream = nullptr;
  }
}

TEST_F(PgnReader, TagLinesWithoutTwoQuotesChangeNothing) {
  // A known value set beforehand shows that neither the tag without quotes nor the one with a
  // single quote writes to the field. Both lines still come back as tag items.
  CopyText(pgn_event, kPgnTagSize, "kept");
  Open("[Event unquoted]\n[Event \"open\n1. e4\n");
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnTag);
  EXPECT_STREQ(input_line, "[Event unquoted]");
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnTag);
  EXPECT_STREQ(pgn_event, "kept");
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  EXPECT_STREQ(input_line, "e4");
}

TEST_F(PgnReader, AFenTagSetsUpThePositionAndGivesNoItem) {
  Open("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 0 1\"]\n\n1. O-O Kd7 *\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnTag);
  // The first call returned the SetUp tag; this one passes over the FEN line, setting up its
  // position on the way, and returns the first move.
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(input_line, "O-O");
  SearchBlock* block = shared->block[0];
  // Squares count from a1 = 0 along each rank, so e8 is 7 * 8 + 4 = 60. Black pieces are stored as
  // negative values.
  EXPECT_EQ(block->pos.board[4], kKing);    // e1
  EXPECT_EQ(block->pos.board[60], -kKing);  // e8
  EXPECT_EQ(block->pos.board[7], kRook);    // h1
  int castle = ParsePgnMove(block, input_line, 0, game.wtm);
  ASSERT_GT(castle, 0);
  EXPECT_STREQ(FormatMoveText(block, castle, 0, game.wtm), "O-O");
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  EXPECT_STREQ(input_line, "Kd7");
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnEnd);
}

TEST_F(PgnReader, PlayPercentOfTheCommentAfterAMove) {
  Open("1. e4 {play 25} e5 {no number here} Nf3 {play   7%}\n");
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  // The percentage is already there when e4 is returned, so the reader looks ahead into the
  // comment that follows a move.
  EXPECT_EQ(pgn_play_percent, 25);
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  EXPECT_STREQ(input_line, "e5");
  // A comment without a play number gives 0 and does not leave the 25 of the move before.
  EXPECT_EQ(pgn_play_percent, 0);
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  EXPECT_EQ(pgn_play_percent, 7);
  EXPECT_EQ(ReadPgnItem(stream, -2), 1);
  // Even the call that only asks for the line count clears the 7 left by Nf3.
  EXPECT_EQ(pgn_play_percent, 0);
}

TEST_F(PgnReader, ModeMinusOneDropsTheRestOfTheLine) {
  Open("1. e4 e5 2. Nf3\n2... Nc6\n");
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  EXPECT_STREQ(input_line, "e4");
  // Drops "e5 2. Nf3", then reads on within the same call and returns the first move of the next
  // line.
  EXPECT_EQ(ReadPgnItem(stream, -1), kPgnMove);
  EXPECT_STREQ(input_line, "Nc6");
  EXPECT_EQ(ReadPgnItem(stream, -2), 2);
  // No stream: the line count starts again.
  ReadPgnItem(nullptr, 0);
  EXPECT_EQ(ReadPgnItem(stream, -2), 0);
}

TEST_F(PgnReader, AGroupStillOpenAfterAHundredLinesIsClosed) {
  std::string text = "1. e4 {never closed\n";
  // With the opening line this makes 100 lines inside the comment. The "e5" and "(" in them must
  // neither come back as a move nor open a group that outlives the forced close.
  for (int i = 0; i < 99; i++) text += "filler e5 (\n";
  text += "[Event \"Next game\"]\n1. d4\n";
  Open(text);
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  testing::internal::CaptureStdout();
  int result = ReadPgnItem(stream, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR.  comment spans over 100 lines, starting at line 1\n");
  EXPECT_EQ(result, kPgnTag);
  EXPECT_STREQ(pgn_event, "Next game");
  EXPECT_EQ(ReadPgnItem(stream, 0), kPgnMove);
  EXPECT_STREQ(input_line, "d4");
}

TEST_F(PgnReader, TheEndOfTheStreamInsideAGroup) {
  Open("1. e4 (1. d4 d5\n");
  EXPECT_EQ(ReadPgnItem(stream, 1), kPgnMove);
  // Mode 1 gives no suggestion for "d4" here, because the stream ends before the variation is
  // closed. Asking again at the end gives the end again.
  EXPECT_EQ(ReadPgnItem(stream, 1), kPgnEnd);
  EXPECT_EQ(ReadPgnItem(stream, 1), kPgnEnd);
}

TEST(PgnMoves, TokensParsedForTheSideToMove) {
  SearchBlock* block = shared->block[0];
  // Both sides may castle both ways here. The side passed to the parser decides whose move is
  // read, so Black's tokens work although the FEN has White to move. Parsing plays nothing, so the
  // cases do not affect each other.
  SetUpFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  struct Case {
    const char* token;
    int side;
    const char* san;  // null: refused with 0
  } cases[] = {
      {"O-O", 1, "O-O"},      {"0-0", 1, "O-O"},      {"0-0-0", 1, "O-O-O"},
      {"o-o-o", 0, "O-O-O"},  {"12.Nxf7", 1, "Nxf7"}, {"12...Bxe2", 0, "Bxe2"},
      {"Qxf6!?", 1, "Qxf6"},  {"e1g1", 1, "O-O"},     {"Ke3", 1, nullptr},
      {"Zz9", 1, nullptr},    {"-0", 1, nullptr},     {"-1", 0, nullptr},
      {"/2-1/2", 1, nullptr}, {"*", 1, nullptr},      {"", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    testing::internal::CaptureStdout();
    int move = ParsePgnMove(block, c.token, 0, c.side);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // silent
    if (c.san == nullptr) {
      EXPECT_EQ(move, 0);
    } else {
      // Fatal, since neither 0 (refused) nor -1 (the word "exit") is a move that could be
      // formatted.
      ASSERT_GT(move, 0);
      EXPECT_STREQ(FormatMoveText(block, move, 0, c.side), c.san);
    }
  }
  // "exit" has its own result, apart from the 0 of a refused token, and is recognised behind a
  // move number too.
  EXPECT_EQ(ParsePgnMove(block, "exit", 0, 1), -1);
  EXPECT_EQ(ParsePgnMove(block, "3.exit", 0, 1), -1);
  // This test has no fixture to clean up after it, so it puts the initial position back on the
  // shared root block itself.
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

}  // namespace
