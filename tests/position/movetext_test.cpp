// Move text: the SAN writer's disambiguation and check marks, the readers'
// accepted forms and messages, round trips of every legal move of many
// positions, and random input to the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/game.h"
#include "position/position.h"
#include "support/engine.h"

namespace {

// Block 0 is the position the helpers in this file set up and read, at ply 0; the side to move
// comes from game.wtm, so a test that changes sides by hand has to change that too.
SearchBlock* Root() {
  return shared->block[0];
}

// Squares count from a1 = 0 along the ranks, so "e4" gives 3 * 8 + 4 = 28. The name is not
// checked; two valid characters are a precondition.
int Sq(const char* name) {
  return (name[1] - '1') * 8 + (name[0] - 'a');
}

// The legal moves of the side to move at ply 0.
std::vector<Move> LegalMoves() {
  // Captures and quiet moves share one buffer: the quiet generator starts writing where the
  // capture generator stopped.
  Move list[512];
  Move* end = GenerateCaptureMoves(Root(), 0, game.wtm, list);
  end = GenerateQuietMoves(Root(), 0, game.wtm, end);
  std::vector<Move> legal;
  for (Move* m = list; m < end; m++) {
    // The generators also return moves that leave the own king attacked, so each move is tried on
    // the board. The king's square is read after the move, which tests a king step on its target
    // square. The retraction stands outside the condition because refused moves must be undone
    // too.
    ApplyMove(Root(), 0, *m, game.wtm);
    int king = game.wtm ? Root()->pos.white_king : Root()->pos.black_king;
    if (!IsSquareAttacked(Root(), king, !game.wtm)) legal.push_back(*m);
    RetractMove(Root(), 0, *m, game.wtm);
  }
  return legal;
}

// The promotion has to match exactly: a promoting push looked up without a piece finds nothing. A
// miss records a test failure but does not stop the test, which goes on with move 0.
Move Find(const char* from, const char* to, int promotion = 0) {
  for (Move m : LegalMoves())
    if (MoveFrom(m) == Sq(from) && MoveTo(m) == Sq(to) && MovePromotion(m) == promotion) return m;
  ADD_FAILURE() << "no legal move " << from << to;
  return 0;
}

std::string Format(Move move) {
  return FormatMoveText(Root(), move, 0, game.wtm);
}

// The last argument 0 makes the reader match against generated moves; ReadsAgainstSavedReplies
// passes 1 instead.
Move Parse(const char* text, int silent = 1) {
  return ParseMoveText(Root(), text, 0, game.wtm, silent, 0);
}

// Parses loudly and returns what was printed.
std::string ParsePrinting(const char* text, Move* result = nullptr) {
  // Flushing before and after the call keeps text still in the stdout buffer on its own side of
  // the capture.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  Move move = Parse(text, 0);
  std::fflush(stdout);
  if (result) *result = move;
  return testing::internal::GetCapturedStdout();
}

// The explicit length of 64 matters: an empty square is a zero byte and would otherwise end the
// string early. The hash key is added so that a change in it shows even when the board bytes
// agree.
std::string PositionText() {
  return std::string(reinterpret_cast<const char*>(Root()->pos.board), 64) +
         std::to_string(Root()->pos.hash_key);
}

class MoveTextTest : public testing::Test {
 protected:
  void SetUp() override {
    game.start_fen[0] = 0;
    long_algebraic = 0;
    SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  }
  // The flag is global, and LongFormKeepsCheckMarks leaves it at 1, so it is put back for whatever
  // runs next.
  void TearDown() override { long_algebraic = 0; }
};

TEST_F(MoveTextTest, WriterDisambiguatesAsLittleAsNeeded) {
  struct Case {
    const char* fen;
    const char* from;
    const char* to;
    const char* text;
  };
  // The first rows climb the steps of disambiguation. Knights on b1 and f3 differ by file, giving
  // "Nbd2"; knights on d2 and d4 share a file, so the rank decides, "N4f3"; the queen on a1 shares
  // its file with a3 and its rank with c1, so it needs the whole square, "Qa1b2".
  const Case cases[] = {
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", "b1", "d2", "Nbd2"},
      {"4k3/8/8/8/3N4/8/3N4/4K3 w - -", "d4", "f3", "N4f3"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", "a1", "b2", "Qa1b2"},
      {"4k3/8/8/8/8/8/4K3/R6R w - -", "a1", "d1", "Rad1"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1", "g1", "O-O"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1", "c1", "O-O-O"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4", "d5", "exd5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "c4", "d5", "cxd5"},
      {"4k3/8/8/8/4P3/8/8/4K3 w - -", "e4", "e5", "e5"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2", "e4", "e4"},
      {"2k5/4P3/8/8/8/8/8/4K3 w - -", "e7", "e8", "e8=Q+"},
      {"2k2r2/4P3/8/8/8/8/8/4K3 w - -", "e7", "f8", "exf8=N"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", "exd6"},
      {"4k3/8/8/8/8/8/8/4K3 b - -", "e8", "d7", "Kd7"},
      {"5k2/8/8/8/8/8/8/4K2R w K -", "e1", "g1", "O-O+"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w Q -", "a1", "a8", "Ra8#"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "h1", "h8", "Rh8+"},
      {"r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -", "h5", "f7", "Qxf7#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUpFen(c.fen);
    // The promotion piece is taken from the expected text: "exf8=N" has both "=" and "N" and gives
    // a knight, "e8=Q+" gives a queen. The "=" is tested first because "Nbd2" holds an "N" without
    // promoting.
    int promotion = std::strchr(c.text, '=') ? (std::strchr(c.text, 'N') ? kKnight : kQueen) : 0;
    EXPECT_EQ(Format(Find(c.from, c.to, promotion)), c.text);
  }
}

// A shorter text is used only when it reads back as the very move: the
// pinned knight's move must not be written as the other knight's move.
TEST_F(MoveTextTest, ShortFormOnlyWhenItNamesTheSameMove) {
  SetUpFen("4k3/8/8/3b4/8/5N2/8/1N5K w - -");
  // The bishop on d5 pins this knight to the king on h1, so Find would not list the move and it is
  // packed by hand. "Nd2" would read back as the b1 knight's move, hence the full from square.
  Move pinned = PackMove(Sq("f3"), Sq("d2"), kKnight);
  EXPECT_EQ(Format(pinned), "Nf3d2");
  EXPECT_EQ(Format(Find("b1", "d2")), "Nd2");
}

TEST_F(MoveTextTest, LongFormKeepsCheckMarks) {
  long_algebraic = 1;
  EXPECT_EQ(Format(Find("e2", "e4")), "e2e4");
  EXPECT_EQ(Format(Find("g1", "f3")), "Ng1f3");
  SetUpFen("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
  EXPECT_EQ(Format(Find("e4", "d5")), "e4xd5");
  SetUpFen("2k5/4P3/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(Format(Find("e7", "e8", kQueen)), "e7e8=Q+");
  SetUpFen("6k1/5ppp/8/8/8/8/8/R3K3 w Q -");
  EXPECT_EQ(Format(Find("a1", "a8")), "Ra1a8#");
  EXPECT_EQ(Format(Find("e1", "c1")), "O-O-O");
  EXPECT_STREQ(FormatMoveText(Root(), 0, 0, game.wtm), "null");
}

TEST_F(MoveTextTest, ReaderAcceptsTheListedForms) {
  Move knight = Find("g1", "f3");
  for (const char* text :
       {"Nf3", "nf3", "Ng1f3", "N1f3", "Ngf3", "g1f3", "Nf3!?", "Nf3?", "Nf3!!", "Ng1-f3"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Parse(text), knight);
  }
  SetUpFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
  // A lower-case "b" may mean the bishop: no b-pawn move reaches b5 here, so the f1 bishop's does.
  // In the next position "bc3" is the b-pawn's capture.
  EXPECT_EQ(Parse("bb5"), Find("f1", "b5"));
  EXPECT_EQ(Parse("Bb5"), Find("f1", "b5"));
  SetUpFen("4k3/8/8/8/8/2n5/1P6/4K3 w - -");
  EXPECT_EQ(Parse("bxc3"), Find("b2", "c3"));
  EXPECT_EQ(Parse("bc3"), Find("b2", "c3"));
  EXPECT_EQ(Parse("b2xc3"), Find("b2", "c3"));
  EXPECT_EQ(Parse("Pxc3"), Find("b2", "c3"));
  EXPECT_EQ(Parse("b3"), Find("b2", "b3"));
  EXPECT_EQ(Parse("xc3"), Find("b2", "c3"));
}

TEST_F(MoveTextTest, CastlingTexts) {
  SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  Move short_castle = Find("e1", "g1"), long_castle = Find("e1", "c1");
  // Neither castling move gives check here, yet the texts with "+" or "#" are accepted; for
  // ordinary moves the mark is tested, as "e4+" shows in the next test.
  for (const char* text : {"O-O", "o-o", "0-0", "O-O+", "0-0+", "o-o+", "O-O#", "e1g1", "Kg1"})
    EXPECT_EQ(Parse(text), short_castle) << text;
  for (const char* text : {"O-O-O", "o-o-o", "0-0-0", "O-O-O+", "0-0-0+", "e1c1", "Kc1"})
    EXPECT_EQ(Parse(text), long_castle) << text;
  // Only the side is switched, since the FEN already holds Black's castling rights.
  game.wtm = 0;
  EXPECT_EQ(Parse("O-O"), PackMove(Sq("e8"), Sq("g8"), kKing));
  EXPECT_EQ(Parse("O-O-O"), PackMove(Sq("e8"), Sq("c8"), kKing));
}

TEST_F(MoveTextTest, CheckAndPromotionRequirements) {
  EXPECT_EQ(Parse("e4+"), 0u);
  EXPECT_EQ(Parse("e4"), Find("e2", "e4"));
  SetUpFen("4k3/8/8/8/8/8/8/4K2R w K -");
  EXPECT_EQ(Parse("Rh8+"), Find("h1", "h8"));
  // Rh8 is check but not mate, as the king can step to the seventh rank, so "#" asks for no more
  // than a check.
  EXPECT_EQ(Parse("Rh8#"), Find("h1", "h8"));
  EXPECT_EQ(Parse("Rh7+"), 0u);
  SetUpFen("1n2k3/P7/8/8/8/8/8/K7 w - -");
  Move queen = Find("a7", "a8", kQueen);
  EXPECT_EQ(Parse("a8=Q"), queen);
  EXPECT_EQ(Parse("a8Q"), queen);
  EXPECT_EQ(Parse("a8q"), queen);
  EXPECT_EQ(Parse("a8=q"), queen);
  EXPECT_EQ(Parse("a8=N"), Find("a7", "a8", kKnight));
  EXPECT_EQ(Parse("a8=K"), 0u);
  EXPECT_EQ(Parse("a8="), 0u);
  EXPECT_EQ(Parse("a8"), 0u);  // four promotions fit
  EXPECT_EQ(Parse("axb8=R"), Find("a7", "b8", kRook));
  // Coordinate text names the promotion exactly.
  EXPECT_EQ(Parse("a7a8"), 0u);
  EXPECT_EQ(Parse("a7a8q"), queen);
  EXPECT_EQ(Parse("a7a8Q"), queen);
  EXPECT_EQ(Parse("a7a8=Q"), queen);
  EXPECT_EQ(Parse("a7a8 q"), 0u);
  EXPECT_EQ(Parse("a7a8p"), 0u);
  EXPECT_EQ(Parse("a7a8k"), 0u);
  EXPECT_EQ(Parse("a7b8n"), Find("a7", "b8", kKnight));
  // Calling the fixture's set-up again brings back the initial position for the remaining texts.
  SetUp();
  EXPECT_EQ(Parse("e2e4+"), 0u);
  EXPECT_EQ(Parse("e2e4"), Find("e2", "e4"));
  EXPECT_EQ(Parse("e2e4 "), Find("e2", "e4"));
  EXPECT_EQ(ParseCoordinateMove(Root(), "e2e4", 0, game.wtm, 1, 0), Find("e2", "e4"));
  EXPECT_EQ(ParseCoordinateMove(Root(), "", 0, game.wtm, 1, 0), 0u);
  EXPECT_EQ(ParseCoordinateMove(Root(), "e2", 0, game.wtm, 1, 0), 0u);
}

TEST_F(MoveTextTest, MessagesAndSilence) {
  // Starting from a nonzero value shows that the 0 checked below came from the reader.
  Move move = 1;
  EXPECT_EQ(ParsePrinting("Nf6", &move), "Illegal move: Nf6\n");
  EXPECT_EQ(move, 0u);
  // The message shows the text after it was cut at the marks. For the same reason "!" further down
  // counts as empty text and prints nothing.
  EXPECT_EQ(ParsePrinting("e5!?"), "Illegal move: e5\n");
  EXPECT_EQ(ParsePrinting("Zz9"), "Illegal move: Zz9\n");
  EXPECT_EQ(ParsePrinting("e2e5"), "Illegal move: e2e5\n");
  EXPECT_EQ(ParsePrinting(""), "");
  EXPECT_EQ(ParsePrinting("!"), "");
  SetUpFen("4k3/8/8/8/3N4/8/8/4K1N1 w - -");
  // "Nf" fits three moves: d4 to f3, d4 to f5 and g1 to f3. "Nf3" still fits two, while "Nf5" fits
  // one.
  EXPECT_EQ(ParsePrinting("Nf", &move), "Illegal move (ambiguous): Nf\n");
  EXPECT_EQ(move, 0u);
  EXPECT_EQ(ParsePrinting("Nf3"), "Illegal move (ambiguous): Nf3\n");
  EXPECT_EQ(ParsePrinting("Nf5", &move), "");
  EXPECT_EQ(move, Find("d4", "f5"));
  std::fflush(stdout);
  // One capture spans the silent parses and the ParseMovePiece calls, so the final comparison with
  // "" covers both.
  testing::internal::CaptureStdout();
  for (const char* text : {"Nf", "Nf3", "Qh5", "e2e5", "x", "", "O-O"})
    EXPECT_EQ(Parse(text, 1), 0u) << text;
  EXPECT_EQ(ParseMovePiece(Root(), "Nf5", 0, game.wtm), kKnight);
  EXPECT_EQ(ParseMovePiece(Root(), "Nf3", 0, game.wtm), 0);
  EXPECT_EQ(ParseMovePiece(Root(), "Ke2", 0, game.wtm), kKing);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A writable text is cut for the caller at its first "!" and first "?",
// whether or not it names a move.
TEST_F(MoveTextTest, CallersTextIsCutAtTheMarks) {
  // These are arrays rather than literals because the call shortens the text in place.
  char good[] = "Nf3!?";
  EXPECT_EQ(ParseMoveText(Root(), good, 0, game.wtm, 1, 0), Find("g1", "f3"));
  EXPECT_STREQ(good, "Nf3");
  char bad[] = "Nf6?!";
  EXPECT_EQ(ParseMoveText(Root(), bad, 0, game.wtm, 1, 0), 0u);
  EXPECT_STREQ(bad, "Nf6");
  char plain[] = "e4";
  EXPECT_EQ(ParseMoveText(Root(), plain, 0, game.wtm, 1, 0), Find("e2", "e4"));
  EXPECT_STREQ(plain, "e4");
}

// Moves matched against the opponent's saved replies instead of generated moves.
TEST_F(MoveTextTest, ReadsAgainstSavedReplies) {
  game.ponder_reply_count = 3;
  game.ponder_replies[0] = PackMove(Sq("e7"), Sq("e5"), kPawn);
  // The zero slot must be passed over, not matched. Since a1 is square 0, the text "a1a1" below is
  // the one that could be mistaken for it.
  game.ponder_replies[1] = 0;  // an illegal reply
  game.ponder_replies[2] = PackMove(Sq("g8"), Sq("f6"), kKnight);
  EXPECT_EQ(ParseMoveText(Root(), "e5", 0, 0, 1, 1), game.ponder_replies[0]);
  EXPECT_EQ(ParseMoveText(Root(), "Nf6", 0, 0, 1, 1), game.ponder_replies[2]);
  EXPECT_EQ(ParseMoveText(Root(), "g8f6", 0, 0, 1, 1), game.ponder_replies[2]);
  // This would be a legal reply for Black, but it is not in the saved list, so it is refused.
  EXPECT_EQ(ParseMoveText(Root(), "d5", 0, 0, 1, 1), 0u);
  EXPECT_EQ(ParseMoveText(Root(), "a1a1", 0, 0, 1, 1), 0u);
  // The fixture does not clear this count, so the test does.
  game.ponder_reply_count = 0;
}

// Every legal move of many positions, and of the positions one move further,
// reads back from its text; the readers leave the position unchanged.
TEST_F(MoveTextTest, EveryLegalMoveRoundTrips) {
  std::ifstream suite(TestDataPath("perftsuite.epd"));
  std::string line;
  std::vector<std::string> fens;
  while (std::getline(suite, line)) fens.push_back(line.substr(0, line.find(';')));
  // An unopened file yields no lines, and this stops the test from passing on an empty list.
  ASSERT_GT(fens.size(), 100u);
  fens.push_back("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  fens.push_back("1n2k3/P7/8/8/8/8/8/K7 w - -");
  fens.push_back("4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -");
  int checked = 0;
  for (size_t i = 0; i < fens.size(); i++) {
    SetUpFen(fens[i]);
    // The first 40 positions get a second pass. Pass 0 uses the single entry 0, meaning no lead
    // move; pass 1 plays each legal move first and checks the position after it.
    for (int deeper = 0; deeper < (i < 40 ? 2 : 1); deeper++) {
      std::vector<Move> first = deeper ? LegalMoves() : std::vector<Move>{0};
      for (Move lead : first) {
        if (lead) {
          ApplyGameMove(Root(), lead, game.wtm);
          game.wtm = !game.wtm;
        }
        std::string before = PositionText();
        for (Move move : LegalMoves()) {
          std::string text = Format(move);
          ASSERT_LE(text.size(), 8u);
          ASSERT_EQ(Parse(text.c_str()), move) << fens[i] << " " << text;
          long_algebraic = 1;
          std::string longer = Format(move);
          long_algebraic = 0;
          // If the short text ends in a check or mate mark, the long one must end in the same
          // mark, as with "Ra8#" and "Ra1a8#". Otherwise the long text is compared with itself and
          // the line asks nothing.
          ASSERT_EQ(longer.back(),
                    text.back() == '+' || text.back() == '#' ? text.back() : longer.back());
          checked++;
        }
        ASSERT_EQ(PositionText(), before);
        // Setting up the FEN again takes back the lead move and the switched side before the next
        // one is tried.
        if (lead) SetUpFen(fens[i]);
      }
    }
  }
  EXPECT_GT(checked, 10000);
}

// Random, truncated and overlong texts: no crash, no change to the
// position, and any move found is a legal one.
TEST_F(MoveTextTest, RandomTextsNeverCorruptThePosition) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(77);
  const std::string alphabet = "abcdefgh12345678xX=+#!?-oO0PNBRQKpnbrqk ";
  const char* fens[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                        "1n2k3/P7/8/8/8/8/8/K7 w - -", "4k3/8/8/3pP3/8/8/8/4K3 w - d6"};
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  for (const char* fen : fens) {
    SetUpFen(fen);
    std::vector<Move> legal = LegalMoves();
    std::string before = PositionText();
    std::vector<std::string> texts;
    for (int i = 0; i < 1500; i++) {
      std::string text;
      int length = random() % 9;
      for (int j = 0; j < length; j++) text += alphabet[random() % alphabet.size()];
      texts.push_back(text);
    }
    texts.push_back(std::string(300, 'N'));
    texts.push_back(std::string(127, 'e'));
    texts.push_back("e2e4" + std::string(400, 'q'));
    for (Move move : legal) {
      std::string text = Format(move);
      // Adds each proper prefix, from the empty text to one character short of the whole.
      for (size_t n = 0; n < text.size(); n++) texts.push_back(text.substr(0, n));
    }
    for (const std::string& text : texts) {
      // The silent flag is drawn at random too, so messages may be printed; that is why stdout is
      // captured around the loops.
      Move move = ParseMoveText(Root(), text.c_str(), 0, game.wtm, random() % 2, 0);
      if (move) {
        EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << text;
      }
      ParseCoordinateMove(Root(), text.c_str(), 0, game.wtm, 1, 0);
      ParseMovePiece(Root(), text.c_str(), 0, game.wtm);
    }
    EXPECT_EQ(PositionText(), before);
  }
  // The text itself is dropped, but the capture must be ended before another can start.
  testing::internal::GetCapturedStdout();
}

}  // namespace
