// FEN set-up: accepted positions, every rejection with its message and the
// fall-back to the initial position, the en passant and castling fields,
// start texts, and random and truncated input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/game.h"
#include "position/init.h"
#include "position/position.h"
#include "support/engine.h"

namespace {

constexpr uint64_t kStartKey = 0xa2d19e4cee45ca9eull;
const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* const kFallback = "Illegal position, using normal initial chess position\n";

SearchBlock* Root() {
  return shared->block[0];
}
PlyState& State() {
  return Root()->ply_state[0];
}

int Sq(const char* name) {
  return (name[1] - '1') * 8 + (name[0] - 'a');
}

// Sets up the FEN and returns what was printed.
std::string SetUpCapturing(const std::string& fen) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  SetUpFen(fen);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

bool IsInitialPosition() {
  static const int8_t rank1[8] = {6, 2, 5, 7, 3, 5, 2, 6};
  const Position& p = Root()->pos;
  for (int f = 0; f < 8; f++) {
    if (p.board[f] != rank1[f] || p.board[56 + f] != -rank1[f]) return false;
    if (p.board[8 + f] != 1 || p.board[48 + f] != -1) return false;
  }
  for (int s = 16; s < 48; s++)
    if (p.board[s]) return false;
  return game.wtm == 1 && p.hash_key == kStartKey && State().castle_white == 3 &&
         State().castle_black == 3 && State().enpassant == 0;
}

// The root position equals the one rebuilt from its own board, and holds one
// king of each colour.
void ExpectSoundPosition() {
  SearchBlock* root = Root();
  Position before = root->pos;
  PlyState state = State();
  RebuildPositionFromBoard(&State());
  const Position& after = root->pos;
  EXPECT_EQ(std::memcmp(before.board, after.board, 64), 0);
  EXPECT_EQ(before.hash_key, after.hash_key);
  EXPECT_EQ(before.pawn_hash_key, after.pawn_hash_key);
  EXPECT_EQ(before.w_occupied, after.w_occupied);
  EXPECT_EQ(before.b_occupied, after.b_occupied);
  EXPECT_EQ(before.occupied_rl90, after.occupied_rl90);
  EXPECT_EQ(before.material_evaluation, after.material_evaluation);
  EXPECT_EQ(before.TotalPieces, after.TotalPieces);
  int white_kings = 0, black_kings = 0;
  for (int s = 0; s < 64; s++) {
    white_kings += after.board[s] == 3;
    black_kings += after.board[s] == -3;
  }
  EXPECT_EQ(white_kings, 1);
  EXPECT_EQ(black_kings, 1);
  EXPECT_EQ(state.castle_white & ~3, 0);
  EXPECT_EQ(state.castle_black & ~3, 0);
}

class FenTest : public testing::Test {
 protected:
  void SetUp() override {
    game.start_fen[0] = 0;
    SetUpFen(kStart);
  }
  void TearDown() override { game.start_fen[0] = 0; }
};

TEST_F(FenTest, StandardStartSetsTheInitialPosition) {
  SetUpFen("4k3/8/8/8/8/8/8/4K3 w - -");
  std::string out = SetUpCapturing(kStart);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(IsInitialPosition());
  EXPECT_EQ(Root()->rep_index, 0);
  EXPECT_EQ(Root()->repetition_list[0], kStartKey);
}

// Positions that must be accepted as given.
TEST_F(FenTest, LegalPositionsAreAccepted) {
  struct Case {
    const char* fen;
    int side, castle_white, castle_black;
  };
  const Case cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 1, 3, 3},
      {"4k3/8/8/8/8/8/8/4K2R b K -", 0, 1, 0},
      {"r3k3/8/8/8/8/8/8/4K3 w q", 1, 0, 2},
      {"8/8/8/8/8/8/6k1/4K2R w K - 0 1", 1, 1, 0},
      {"4k3/8/8/8/8/8/8/4K3 b", 0, 0, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KKQQkkqq -", 1, 3, 3},  // repeated letters change nothing
      {"4k3/8/8/8/8/8/8/4K3 w -x -", 1, 0, 0},            // a field starting "-" is no rights
      {"4k3/8/8/8/8/8/8/4K3 w - - 99 99", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    std::string out = SetUpCapturing(c.fen);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(IsInitialPosition());
    EXPECT_EQ(game.wtm, c.side);
    EXPECT_EQ(State().castle_white, c.castle_white);
    EXPECT_EQ(State().castle_black, c.castle_black);
    EXPECT_EQ(State().enpassant, 0);
    EXPECT_EQ(State().rule_50, 0);
    ExpectSoundPosition();
  }
}

// Every position of the perft suite is accepted as written.
TEST_F(FenTest, SuitePositionsAreAcceptedSilently) {
  std::ifstream suite(TestDataPath("perftsuite.epd"));
  std::string line;
  int count = 0;
  while (std::getline(suite, line)) {
    std::string fen = line.substr(0, line.find(';'));
    SCOPED_TRACE(fen);
    SetUpFen("4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(SetUpCapturing(fen), "");
    std::string castling = fen.substr(fen.find(' ') + 3);
    castling = castling.substr(0, castling.find(' '));
    int white =
        (castling.find('K') != std::string::npos) | (castling.find('Q') != std::string::npos) << 1;
    int black =
        (castling.find('k') != std::string::npos) | (castling.find('q') != std::string::npos) << 1;
    EXPECT_EQ(State().castle_white, white);
    EXPECT_EQ(State().castle_black, black);
    EXPECT_EQ(game.wtm, fen[fen.find(' ') + 1] == 'w');
    ExpectSoundPosition();
    count++;
  }
  EXPECT_GT(count, 100);
}

// Positions that must be refused: each prints its messages (in this order)
// and falls back to the initial position.
TEST_F(FenTest, BadPositionsFallBackWithTheirMessages) {
  struct Case {
    const char* fen;
    const char* messages;
  };
  const Case cases[] = {
      {"8/8/8/8/8/8/8/8 w - -",
       "illegal position, no white king\nillegal position, no black king\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NBQKBNR w KQkq -",
       "ERROR-- castling status does not match board position\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq -",
       "ERROR-- castling status does not match board position\n"},
      {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq -",  // the king is off its home square
       "ERROR-- castling status does not match board position\n"},
      {"r2k3r/8/8/8/8/8/8/R3K2R w KQk -",
       "ERROR-- castling status does not match board position\n"},
      {"4k3/8/8/8/8/8/8/4K3 w x -", "castling status is bad.\n"},
      {"4k3/8/8/3p4/8/8/8/4K3 w - d4", "enpassant status is bad (must be on 3rd/6th rank only.\n"},
      {"4k3/8/8/8/4P3/8/3P4/4K3 w - e3",
       "enpassant status is bad (must be on 3rd/6th rank only.\n"},
      {"4k3/8/8/3pP3/8/8/8/4K3 b - d6", "enpassant status is bad (must be on 3rd/6th rank only.\n"},
      // The right rank, but no pawn in front of the square made the double step.
      {"4k3/8/8/4P3/8/8/8/4K3 w - d6", "enpassant status is bad (must be on 3rd/6th rank only.\n"},
      {"4k3/8/8/8/3p4/8/8/4K3 b - e3", "enpassant status is bad (must be on 3rd/6th rank only.\n"},
      {"4k3/8/8/8/4P3/8/8/4K3 w - z9", "enpassant status is bad.\n"},
      {"4k3/8/8/8/8/8/4R3/4K3 w - -", "ERROR side not on move is in check!\n"},
      {"4k3/8/8/8/8/8/4r3/4K3 b - -", "ERROR side not on move is in check!\n"},
      {"4k3/8/8/8/P7/8/PPPPPPPP/4K3 w - -", "illegal position, too many white pawns\n"},
      {"4k3/8/8/8/NNN5/8/PPPPPPPP/4K3 w - -", "illegal position, too many white knights\n"},
      {"4k3/pppppppp/bbb5/8/8/8/8/4K3 w - -", "illegal position, too many black bishops\n"},
      {"4k3/8/8/8/RRR5/8/PPPPPPPP/4K3 w - -", "illegal position, too many white rooks\n"},
      {"4k3/8/8/8/QQQ5/8/PPPPPPPP/4K3 w - -", "illegal position, too many white queens\n"},
      {"4k3/8/QQQQQQQQ/NNNNNNNN/8/8/8/4K3 w - -", "illegal position, too many white pieces\n"},
      {"4k3/8/8/8/8/8/8/P3K3 w - -", "illegal position, white pawns on first/eighth rank(s)\n"},
      {"p3k3/8/8/8/8/8/8/4K3 w - -", "illegal position, black pawns on first/eighth rank(s)\n"},
      {"4k3/8/8/8/8/8/8/3KK3 w - -", "illegal position, too many white kings\n"},
      {"3kk3/8/8/8/8/8/8/4K3 w - -", "illegal position, too many black kings\n"},
      {"4k3/8/8/8/3*4/8/8/4K3 w - -", ""},
      {"4k3/8/8/9/3Q4/8/8/4K3 w - -", "illegal position, no white king\n"},  // 9 ends the board
      {"4k3/8/8/8/8/8/8/4K3 x - -", "side to move is bad\n"},
      {"4k3/8/8/8/8/8/8/4K3", "side to move is bad\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUpFen("4k3/8/8/8/8/8/8/4K3 b - -");
    std::string out = SetUpCapturing(c.fen);
    EXPECT_EQ(out, std::string(c.messages) + kFallback);
    EXPECT_TRUE(IsInitialPosition());
    ExpectSoundPosition();
  }
}

TEST_F(FenTest, OverfullRankLeavesThePositionAlone) {
  SetUpFen("4k3/8/8/8/8/8/8/4K2R w K -");
  uint64_t key = Root()->pos.hash_key;
  for (const char* fen : {"ppppppppp/8/8/8/8/8/8/4K3 w - -", "8p/8/8/8/8/8/8/4K3 w - -",
                          "4k3/8/8/8/8/8/8/4K2R1 b - -"}) {
    SCOPED_TRACE(fen);
    EXPECT_EQ(SetUpCapturing(fen), "more than 8 squares on one rank\n");
    EXPECT_EQ(Root()->pos.hash_key, key);
    EXPECT_EQ(game.wtm, 1);
    EXPECT_EQ(State().castle_white, 1);
  }
}

// Only the board field and a missing side word: no stale word is read.
TEST_F(FenTest, MissingSideWordFallsBack) {
  char board[] = "4k3/8/8/8/8/8/8/4K3";
  char* args[1] = {board};
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  ParseFenPosition(&State(), 1, args, 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string("side to move is bad\n") + kFallback);
  EXPECT_TRUE(IsInitialPosition());
}

struct EnPassantCase {
  const char* fen;
  const char* square;  // kept square, or nullptr when it must be dropped
};

// A square on the right rank with the pawn in front of it is kept only when a
// double step just made could have left it, with a pawn of the side to move
// beside the pawn; else it is dropped without a word.
TEST_F(FenTest, EnPassantSquareKeptOnlyWhenUsable) {
  const EnPassantCase cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "d6"},
      {"4k3/8/8/2Pp4/8/8/8/4K3 w - d6", "d6"},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "d3"},
      {"4k3/8/8/8/2pP4/8/8/4K3 b - d3", "d3"},
      {"4k3/8/8/3p4/8/8/8/4K3 w - d6", nullptr},     // nobody can take
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6", nullptr},  // the square is taken
      {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6", nullptr},  // the start square is taken
      // Squares beside the pawn never wrap across the board's edge.
      {"4k3/8/8/p7/7P/8/8/4K3 w - a6", nullptr},
      {"4k3/8/P7/7p/8/8/8/4K3 w - h6", nullptr},
      {"4k3/8/8/8/P7/7p/8/4K3 b - a3", nullptr},
      {"4k3/8/8/p7/7P/8/8/4K3 b - h3", nullptr},
      {"4k3/8/8/8/3PP3/8/8/4K3 b - d3", nullptr},  // the pawn beside is White's own
  };
  for (const EnPassantCase& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(SetUpCapturing(c.fen), "");
    EXPECT_FALSE(IsInitialPosition());
    EXPECT_EQ(State().enpassant, c.square ? Sq(c.square) : 0);
    ExpectSoundPosition();
    uint64_t key = Root()->pos.hash_key;
    State().enpassant = 0;
    RebuildPositionFromBoard(&State());
    if (c.square)
      EXPECT_EQ(key, Root()->pos.hash_key ^ enpassant_keys[Sq(c.square)]);
    else
      EXPECT_EQ(key, Root()->pos.hash_key);
  }
}

// The key of a set-up position equals that of the same position reached by
// the double step itself.
TEST_F(FenTest, SetUpKeyEqualsKeyReachedByPlay) {
  struct Case {
    const char* before;
    const char* move;  // from and to of the double step
    const char* after;
  };
  const Case cases[] = {
      {"4k3/3p4/8/4P3/8/8/8/4K3 b - -", "d7d5", "4k3/8/8/3pP3/8/8/8/4K3 w - d6"},
      {"4k3/3p4/8/8/8/8/8/4K3 b - -", "d7d5", "4k3/8/8/3p4/8/8/8/4K3 w - d6"},
      {"4k3/8/8/8/4p3/8/3P4/4K3 w - -", "d2d4", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3"},
      {"4k3/8/8/8/p7/8/7P/4K3 w - -", "h2h4", "4k3/8/8/8/p6P/8/8/4K3 b - h3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    SetUpFen(c.before);
    int side = game.wtm;
    int from = Sq(c.move), to = Sq(c.move + 2);
    ApplyMove(Root(), 0, PackMove(from, to, kPawn), side);
    uint64_t played = Root()->pos.hash_key;
    int played_enpassant = Root()->ply_state[1].enpassant;
    SetUpFen(c.after);
    EXPECT_EQ(Root()->pos.hash_key, played);
    EXPECT_EQ(State().enpassant, played_enpassant);
  }
}

// A set-up en passant square on the wrong rank once made a pawn appear on
// take-back; now the set-up refuses it, so every capture and its take-back
// leave the position as it was.
TEST_F(FenTest, NoPhantomPawnAfterTakeBack) {
  SetUpCapturing("4k3/8/8/8/4P3/8/3P4/4K3 w - e3");
  EXPECT_TRUE(IsInitialPosition());
  SetUpFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  Move list[256];
  Move* end = GenerateCaptureMoves(Root(), 0, 1, list);
  Position before = Root()->pos;
  int enpassant_captures = 0;
  for (Move* m = list; m < end; m++) {
    if (MovePiece(*m) == kPawn && MoveTo(*m) == Sq("d6")) enpassant_captures++;
    ApplyMove(Root(), 0, *m, 1);
    RetractMove(Root(), 0, *m, 1);
    EXPECT_EQ(std::memcmp(before.board, Root()->pos.board, 64), 0);
    EXPECT_EQ(before.hash_key, Root()->pos.hash_key);
  }
  EXPECT_EQ(enpassant_captures, 1);
}

TEST_F(FenTest, SuccessResetsGameMemoryUnlessFromStartText) {
  shared->history[1][5] = 7;
  shared->history_tried[0][9] = 3;
  Root()->killers[2][0] = 1234;
  game.last_pv.pathl = 5;
  game.last_pv.path_depth = 4;
  game.last_mate_value = 32000;
  shared->moves_out_of_book = 6;
  Root()->rep_index = 3;
  Root()->ply_state[0].rule_50 = 20;
  SetUpFen("4k3/8/8/8/8/8/8/4K2R w K - 12 40");
  EXPECT_EQ(shared->history[1][5], 0u);
  EXPECT_EQ(shared->history_tried[0][9], 1u);
  EXPECT_EQ(Root()->killers[2][0], 0u);
  EXPECT_EQ(game.last_pv.pathl, 0);
  EXPECT_EQ(game.last_pv.path_depth, 0);
  EXPECT_EQ(game.last_mate_value, 0);
  EXPECT_EQ(shared->moves_out_of_book, 0);
  EXPECT_EQ(Root()->rep_index, 0);
  EXPECT_EQ(Root()->repetition_list[0], Root()->pos.hash_key);
  EXPECT_EQ(State().rule_50, 0);

  shared->history[1][5] = 7;
  std::strcpy(game.start_fen, "4k3/8/8/8/8/8/8/R3K3 b Q -");
  SetInitialPosition(&State());
  EXPECT_EQ(shared->history[1][5], 7u);
  EXPECT_EQ(game.wtm, 0);
  EXPECT_EQ(State().castle_white, 2);
  EXPECT_EQ(Root()->pos.board[0], kRook);
  shared->history[1][5] = 0;
}

// A start text that cannot be set up leaves the normal initial position and
// is dropped, instead of being parsed again and again.
TEST_F(FenTest, BadStartTextFallsBackOnce) {
  for (const char* text : {"8/8/8/8/8/8/8/8 w - -", "4k3/8/8/8/8/8/8/4K3", "ppppppppp/8 w",
                           "4k3/8/8/8/8/8/8/4K3 w KQkq -"}) {
    SCOPED_TRACE(text);
    SetUpFen("4k3/8/8/8/8/8/8/4K2R b K -");
    std::strcpy(game.start_fen, text);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    SetInitialPosition(&State());
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(kFallback), std::string::npos);
    EXPECT_TRUE(IsInitialPosition());
    EXPECT_EQ(game.start_fen[0], 0);
  }
}

// A failed set-up outside the start text uses the normal initial position,
// not the game's start text, and keeps that text.
TEST_F(FenTest, FailedSetUpUsesNormalStartAndKeepsStartText) {
  std::strcpy(game.start_fen, "4k3/8/8/8/8/8/8/4K2R w K -");
  SetUpCapturing("8/8/8/8/8/8/8/8 w - -");
  EXPECT_TRUE(IsInitialPosition());
  EXPECT_STREQ(game.start_fen, "4k3/8/8/8/8/8/8/4K2R w K -");
}

// Random and truncated texts never crash and always leave a sound position:
// either the one described or the initial position.
TEST_F(FenTest, RandomAndTruncatedTextsLeaveSoundPositions) {
  std::mt19937 random(20240607);
  const std::string alphabet = "pnbrqkPNBRQK123456789/*-wbKQkqabcdefgh ";
  std::vector<std::string> texts;
  for (int i = 0; i < 400; i++) {
    std::string text;
    int length = random() % 60;
    for (int j = 0; j < length; j++) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  const char* valid[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                         "4k3/8/8/3pP3/8/8/8/4K3 w - d6", kStart};
  for (const char* fen : valid)
    for (size_t n = 0; n <= std::strlen(fen); n++) texts.push_back(std::string(fen, n));
  // Valid boards with a random tail of fields.
  for (int i = 0; i < 200; i++) {
    std::string text = "r3k2r/8/8/3pP3/8/8/8/R3K2R";
    int fields = random() % 4;
    for (int f = 0; f < fields; f++) {
      text += ' ';
      int length = 1 + random() % 4;
      for (int j = 0; j < length; j++) text += alphabet[random() % (alphabet.size() - 1)];
    }
    texts.push_back(text);
  }
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  int accepted = 0;
  for (const std::string& text : texts) {
    SetUpFen("4k3/8/8/8/8/8/8/4K3 w - -");
    SetUpFen(text);
    ExpectSoundPosition();
    if (!IsInitialPosition()) accepted++;
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << "after " << text;
      break;
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_GT(accepted, 10);
}

}  // namespace
