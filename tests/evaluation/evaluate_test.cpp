// The evaluation driver, draw scaling and the piece, king and development
// terms, checked against hand-computed values of small positions.
#include <gtest/gtest.h>

#include <string>

#include "core/game.h"
#include "evaluation/evaluation.h"
#include "position/init.h"
#include "support/engine.h"

namespace {

class EvaluateTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!pawn_hash_table) {
      ASSERT_EQ(AllocatePawnHashTable(32768), 1);
    }
    MirrorPieceSquareTables();
    SetDraw(0);
    shared->trojan_check = 0;
  }
  void TearDown() override { SetDraw(0); }

  static void SetDraw(int white_view) {
    shared->draw_value[1] = white_view;
    shared->draw_value[0] = -white_view;
  }

  // Sets up the position as the root of a search (ply 1 = ply 0) and checks
  // that the set-up was accepted.
  static SearchBlock* Load(const std::string& fen, int rule_50 = 0) {
    int men = 0;
    for (char c : fen.substr(0, fen.find(' ')))
      if (std::isalpha(static_cast<unsigned char>(c))) men++;
    SetUpFen(fen);
    SearchBlock* block = shared->block[0];
    EXPECT_EQ(block->pos.TotalPieces, men) << "position refused: " << fen;
    block->ply_state[1] = block->ply_state[0];
    block->ply_state[1].rule_50 = static_cast<uint8_t>(rule_50);
    block->pawn_entry = PawnHashEntry{};
    shared->root_wtm = game.wtm;
    return block;
  }

  static int Evaluate(const std::string& fen, int rule_50 = 0) {
    SearchBlock* block = Load(fen, rule_50);
    return ScorePosition(block, 1, game.wtm, -99999, 99999);
  }
};

struct ScoreCase {
  const char* what;
  const char* fen;
  int draw;  // draw value from White's view
  int expected;
};

// Values quoted for these endings: material, bad-trade bonus and mop-up, cut
// to a quarter for the side that cannot win.
TEST_F(EvaluateTest, PawnlessEndingsScoreAsQuoted) {
  const ScoreCase cases[] = {
      {"KQ-K, 900 + 150 + (40 - 15)", "8/8/8/3k4/8/8/8/Q3K3 w - -", 0, 1075},
      {"KQ-K, Black to move", "8/8/8/3k4/8/8/8/Q3K3 b - -", 0, -1075},
      {"KQ-K, draw score 1 replaces the mop-up", "8/8/8/3k4/8/8/8/Q3K3 w - -", 1, 1051},
      {"KQ-K, draw score -1", "8/8/8/3k4/8/8/8/Q3K3 w - -", -1, 1049},
      {"KBN-K, dark bishop, king in the dark corner", "7k/8/8/8/8/8/8/2B1K1N1 w - -", 0, 850},
      {"KBN-K, dark bishop, king in the light corner", "k7/8/8/8/8/8/8/2B1K1N1 w - -", 0, 780},
      {"KBN-K, mirrored for Black", "2b1k1n1/8/8/8/8/8/8/7K b - -", 0, 850},
      {"KNN-K cannot win: (600 + 150 + 30) / 4", "4k3/8/8/8/8/8/8/1N2K1N1 w - -", 0, 195},
      {"KR-KB cannot win: (200 + 30) / 4", "4k3/8/8/8/8/8/8/R3K2b w - -", 0, 57},
      {"KR-KR, level material: no mop-up", "r3k3/8/8/8/8/8/8/R3K3 w - -", 0, 0},
      {"bare king e8, both flights covered", "4K3/8/4k3/8/8/8/8/3r1r2 w - -", 0, -313},
      {"bare king e8, f8 free", "4K3/8/4k3/8/8/8/r7/3r4 w - -", 0, -1255},
      {"bare king h8, g8 and h7 covered", "7K/8/6k1/8/2b5/8/8/r7 w - -", 0, -266},
      {"bare king h8, g8 free", "7K/8/6k1/8/8/8/8/rb6 w - -", 0, -1065},
  };
  for (const ScoreCase& c : cases) {
    SetDraw(c.draw);
    EXPECT_EQ(Evaluate(c.fen), c.expected) << c.what;
  }
}

// Endings nobody can win end at the draw value, whatever the material.
TEST_F(EvaluateTest, HopelessEndingsReturnTheDrawValue) {
  const ScoreCase cases[] = {
      {"KB-K", "4k3/8/8/8/8/8/8/2B1K3 w - -", 0, 0},
      {"KB-K, draw value 7", "4k3/8/8/8/8/8/8/2B1K3 w - -", 7, 7},
      {"KB-K, draw value 7, Black to move", "4k3/8/8/8/8/8/8/2B1K3 b - -", 7, -7},
      {"KN-KB", "4k3/8/2b5/8/8/8/8/1N2K3 w - -", 0, 0},
      {"K-K", "4k3/8/8/8/8/8/8/4K3 w - -", 3, 3},
      {"KRP-KR, defender in front of the pawn", "7r/8/3k4/8/4P3/4K3/8/R7 w - -", 0, 0},
  };
  for (const ScoreCase& c : cases) {
    SetDraw(c.draw);
    EXPECT_EQ(Evaluate(c.fen), c.expected) << c.what;
  }
}

struct CanWinCase {
  const char* what;
  const char* fen;
  int expected;
};

TEST_F(EvaluateTest, CanWinFlags) {
  const CanWinCase cases[] = {
      {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 3},
      {"KQ-K: Black cannot win", "8/8/8/3k4/8/8/8/Q3K3 w - -", 1},
      {"KR-KB, kings on the edge", "4k3/8/8/8/8/8/8/R3K2b w - -", 0},
      {"KR-KB, kings in the centre", "8/8/3k4/8/8/3K4/8/R6b w - -", 0},
      {"KB-KR", "r3k3/8/8/8/8/8/8/2B1K3 b - -", 0},
      {"KNN-K", "4k3/8/8/8/8/8/8/1N2K1N1 w - -", 0},
      {"KNN-KP: the pawn keeps it alive", "4k3/4p3/8/8/8/8/8/1N2K1N1 w - -", 1},
      {"KBB-KN can still win", "4k3/8/8/4n3/8/8/8/2B1KB2 w - -", 1},
      {"KBN-KB cannot", "4k3/8/8/4b3/8/8/8/2B1KN2 w - -", 0},
      {"KBB-KB cannot", "4k3/8/8/4b3/8/8/8/2B1KB2 w - -", 0},
      {"a-pawn, defender near a8", "8/1k6/8/8/8/8/P7/4K3 w - -", 0},
      {"a-pawn, Ke3 Ke1, White to move", "8/8/8/8/8/4k3/P7/4K3 w - -", 1},
      {"a-pawn, Ke3 Ke1, Black to move", "8/8/8/8/8/4k3/P7/4K3 b - -", 0},
      {"h-pawn and the wrong (light) bishop", "7k/8/8/8/8/8/7P/3BK3 w - -", 0},
      {"h-pawn and the right (dark) bishop", "7k/8/8/8/8/8/7P/2B1K3 w - -", 1},
      {"a- and h-pawns", "4k3/8/8/8/8/8/P6P/4K3 w - -", 1},
      {"KRP-KR, defender in front", "7r/8/3k4/8/4P3/4K3/8/R7 w - -", 0},
      {"KRP-KR, own king behind", "7r/k7/8/8/4P3/8/4K3/1R6 w - -", 0},
      {"KRP-KR, own king in front", "7r/k7/8/4K3/4P3/8/8/1R6 w - -", 1},
      {"KP-KP, centre pawns", "4k3/3p4/8/8/8/8/4P3/4K3 w - -", 3},
      {"KP-KB: the pawn cannot win", "4k3/8/8/4b3/8/8/4P3/4K3 w - -", 0},
  };
  for (const CanWinCase& c : cases) {
    SearchBlock* block = Load(c.fen);
    EXPECT_EQ(DetermineCanWinFlags(block), c.expected) << c.what;
  }
}

TEST_F(EvaluateTest, BadTrade) {
  struct Case {
    const char* what;
    const char* fen;
    int expected;
  } cases[] = {
      {"piece up", "4k3/8/8/8/8/8/8/1N2K3 w - -", 300 + 150},
      {"rook for knight: no bonus", "4k3/8/8/8/8/8/8/R3K1n1 w - -", 200},
      {"queen for two rooks: nothing", "r3k2r/8/8/8/8/8/8/3QK3 w - -", -100},
      {"queen for rook and knight counts as a rook-for-minor trade",
       "3qk3/8/8/8/8/8/8/R3K1N1 w - -", -100},
      {"two minors for a rook: more units for White", "r3k3/8/8/8/8/8/8/1N2K1N1 w - -", 100 + 150},
  };
  for (const Case& c : cases) {
    SearchBlock* block = Load(c.fen);
    EXPECT_EQ(ScoreMaterialWithBadTrade(block), c.expected) << c.what;
  }
}

TEST_F(EvaluateTest, OppositeBishopsHalveTheScore) {
  // Bishops only and three pawns each: the whole score is halved.
  SearchBlock* block = Load("4k3/p1p1b3/1p6/8/8/1P6/P1P1B3/4K3 w - -");
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, 100), 50);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, -101), -50);
  // With a rook each only the part above material is halved (White is a
  // pawn up: material 100).
  block = Load("4k2r/p1p1b3/1p6/8/8/1P6/P1PPB3/4K2R w - -");
  EXPECT_EQ(block->pos.material_evaluation, 100);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, 300), 200);
  // Bishops of the same colour change nothing.
  block = Load("4k3/p1pb4/1p6/8/8/1P6/P1P1B3/4K3 w - -");
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, 100), 100);
}

TEST_F(EvaluateTest, CanWinLimitsClampAtTheDrawValue) {
  SearchBlock* block = Load("4k3/8/8/8/8/8/4P3/4K3 w - -");
  SetDraw(5);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, -100), -100);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 1, -100), 5);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 1, 100), 100);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 2, 100), 5);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 2, -100), -100);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 0, 100), 5);
}

TEST_F(EvaluateTest, FiftyMoveFade) {
  SearchBlock* block = Load("4k3/8/8/8/8/8/4P3/4K3 w - -");
  SetDraw(3);
  block->ply_state[1].rule_50 = 80;
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, 400), 400);
  block->ply_state[1].rule_50 = 81;
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, 400), 403);
  block->ply_state[1].rule_50 = 100;
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, 400), 23);
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, -400), -17);
  block->ply_state[1].rule_50 = 101;
  EXPECT_EQ(ScaleForDrawishness(block, 1, 3, 400), 3);
  // Past 101 half-moves the score stays at the draw value instead of
  // changing sign.
  for (int r = 102; r <= 255; r++) {
    block->ply_state[1].rule_50 = static_cast<uint8_t>(r);
    EXPECT_EQ(ScaleForDrawishness(block, 1, 3, 400), 3) << r;
    EXPECT_EQ(ScaleForDrawishness(block, 1, 3, -400), 3) << r;
  }
}

TEST_F(EvaluateTest, FadeNeverTurnsAWinIntoALoss) {
  const char* fen = "r5k1/5ppp/8/8/8/8/5PPP/R2R2K1 w - -";
  int previous = Evaluate(fen, 0);
  ASSERT_GT(previous, 300);
  for (int r = 81; r <= 255; r++) {
    int v = Evaluate(fen, r);
    EXPECT_GE(v, 0) << r;
    EXPECT_LE(v, previous) << r;
    previous = v;
  }
  EXPECT_EQ(Evaluate(fen, 101), 0);
  EXPECT_EQ(Evaluate(fen, 200), 0);
}

// A lone pawn that the king cannot catch: material, pawn structure (table 3,
// passed 48, isolated on an open file -12), the race 525 + 100 x (5 - 4) / 10,
// and the king terms: queen-side tables -40 - (-20), and -200 because only the
// black king has a pawn to go for.
TEST_F(EvaluateTest, UnstoppablePawnInTheTotal) {
  EXPECT_EQ(Evaluate("8/8/8/8/P7/8/8/k5K1 w - -"), 100 + 39 + 535 - 20 - 200);
  // The same with the black king inside the pawn's square: no race term, and
  // 100 + 39 - 20 - 200 is held at the draw value since Black cannot win.
  EXPECT_EQ(Evaluate("3k4/8/8/8/P7/8/8/6K1 w - -"), 0);
}

// A stale pawn entry whose key is 0 (the key of every pawnless structure)
// must not feed passed pawns that are not on the board.
TEST_F(EvaluateTest, PawnlessPositionIgnoresStalePawnEntry) {
  const char* fen = "4k3/8/2b5/8/8/8/8/1N2K3 w - -";
  int clean = Evaluate(fen);
  SearchBlock* block = Load(fen);
  block->pawn_entry.key = 0;
  block->pawn_entry.score = 77;
  block->pawn_entry.white_passed_files = 0x18;
  block->pawn_entry.black_passed_files = 0x81;
  block->pawn_entry.white_candidate_files = 0x40;
  block->pawn_entry.open_files = 0x3C;
  block->pawn_entry.outside_passers = 2;
  EXPECT_EQ(ScorePosition(block, 1, 1, -99999, 99999), clean);
  EXPECT_EQ(block->pawn_entry.open_files, 0xFF);
  EXPECT_EQ(block->pawn_entry.white_passed_files | block->pawn_entry.black_passed_files, 0);
}

TEST_F(EvaluateTest, LazyCutOnlyWhenBothCanWin) {
  // Both can win: far outside the window the piece terms are skipped.
  const char* open = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
  SearchBlock* block = Load(open);
  int full = ScorePosition(block, 1, 1, -99999, 99999);
  block = Load(open);
  int lazy = ScorePosition(block, 1, 1, 5000, 5001);
  int pieces = ScoreKnights(block) + ScoreBishops(block) + ScoreRooks(block) + ScoreQueens(block) +
               ScoreKings(block, 1, 1);
  EXPECT_EQ(full - lazy, pieces);
  // A drawish ending ignores the window.
  const char* drawish = "4k3/8/2b5/8/8/8/4P3/1N2K3 w - -";
  block = Load(drawish);
  full = ScorePosition(block, 1, 1, -99999, 99999);
  block = Load(drawish);
  EXPECT_EQ(ScorePosition(block, 1, 1, 5000, 5001), full);
}

TEST_F(EvaluateTest, CountsEvaluationsAndSetsWorkingFields) {
  SearchBlock* block = Load("r3k3/8/8/8/8/8/8/R3K3 w - -");
  int before = block->evaluations;
  ScorePosition(block, 1, 1, -99999, 99999);
  EXPECT_EQ(block->evaluations, before + 1);
  EXPECT_EQ(block->endgame, 1);
  block = Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  ScorePosition(block, 1, 1, -99999, 99999);
  EXPECT_EQ(block->endgame, 0);
  EXPECT_EQ(block->all_pawns, block->pos.w_pawn | block->pos.b_pawn);
}

TEST_F(EvaluateTest, Development) {
  SearchBlock* block = Load("r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq -");
  block->ply_state[2] = block->ply_state[1];
  EXPECT_EQ(ScoreDevelopmentWhite(block, 2), -20);  // rights unchanged since the root
  block->ply_state[2].castle_white = 0;
  EXPECT_EQ(ScoreDevelopmentWhite(block, 2), -60);  // lost both, Black has a queen
  block->ply_state[2].castle_white = 1;
  EXPECT_EQ(ScoreDevelopmentWhite(block, 2), -30);
  block->ply_state[2].castle_white = -2;
  EXPECT_EQ(ScoreDevelopmentWhite(block, 2), 0);  // castled
  block->ply_state[2].castle_black = 2;
  EXPECT_EQ(ScoreDevelopmentBlack(block, 2), 30);
  // Without the enemy queen, losing one right costs 20 / 2.
  block = Load("r3k2r/ppp2ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq -");
  block->ply_state[2] = block->ply_state[1];
  block->ply_state[2].castle_white = 1;
  EXPECT_EQ(ScoreDevelopmentWhite(block, 2), -10);
  // The d4/c3 pattern with the e-pawn missing.
  block = Load("r3k2r/ppp2ppp/8/8/3P4/2N5/PPP2PPP/R3K2R w - -");
  EXPECT_EQ(ScoreDevelopmentWhite(block, 1), -12);
  block = Load("r3k2r/pp3ppp/2n5/3p4/8/8/PPP2PPP/R3K2R w - -");
  EXPECT_EQ(ScoreDevelopmentBlack(block, 1), 0);  // no pawn on c7
  block = Load("r3k2r/ppp2ppp/2n5/3p4/8/8/PPP2PPP/R3K2R w - -");
  EXPECT_EQ(ScoreDevelopmentBlack(block, 1), 12);
}

// Runs the whole evaluation so that the pawn entry and the working fields
// are current, then clears the tropism sums for a direct call.
SearchBlock* Prepared(SearchBlock* block) {
  ScorePosition(block, 1, game.wtm, -99999, 99999);
  block->white_tropism = 0;
  block->black_tropism = 0;
  return block;
}

TEST_F(EvaluateTest, KingSafety) {
  // Middlegame positions: both sides keep at least 15 piece units.
  const char* with_rook_h1 = "r4rk1/ppp2ppp/2n5/8/8/8/PPPq1PPP/R3Q1KR w - -";
  const char* with_rook_e1 = "r4rk1/ppp2ppp/2n5/8/8/8/PPPq1PPP/R3QRK1 w - -";
  int trapped = ScoreKings(Prepared(Load(with_rook_h1)), 1, 1);
  int free_rook = ScoreKings(Prepared(Load(with_rook_e1)), 1, 1);
  EXPECT_EQ(trapped - free_rook, -40);

  // Castling both ways still possible: the best of the g, e and b shelters,
  // but never below 3.
  SearchBlock* block = Prepared(Load("r3k2r/ppp1qppp/8/8/8/8/PPP1QPPP/R3K2R w KQkq -"));
  block->pawn_entry.white_shelter[0] = 5;  // g
  block->pawn_entry.white_shelter[1] = 7;  // e
  block->pawn_entry.white_shelter[3] = 4;  // b
  ScoreKings(block, 1, 1);
  EXPECT_EQ(block->white_shelter_defects, 4);
  block->pawn_entry.white_shelter[0] = 1;
  block->pawn_entry.white_shelter[1] = 2;
  block->pawn_entry.white_shelter[3] = 0;
  ScoreKings(block, 1, 1);
  EXPECT_EQ(block->white_shelter_defects, 3);

  // Without the enemy queen both indices go through the scale vectors; 16 or
  // more tropism points use the last entry.
  block = Prepared(Load("r4rk1/ppp2ppp/2n1b3/8/8/8/PPP2PPP/R3QRK1 w - -"));
  block->pawn_entry.white_shelter[0] = 8;
  block->black_tropism = 40;
  ScoreKings(block, 1, 1);
  EXPECT_EQ(block->white_shelter_defects, queen_pawn_safety_scale[8]);
  EXPECT_EQ(block->black_tropism, queen_tropism_scale[15]);

  // Tropism sums out of the matrix's range (terms set to odd values) are
  // held at its edges.
  block = Prepared(Load("r2q1rk1/ppp2ppp/8/8/8/8/PPP2PPP/R2Q1RK1 w - -"));
  int level = ScoreKings(block, 1, 1);
  block->white_tropism = -1000;
  block->black_tropism = -1000;
  EXPECT_EQ(ScoreKings(block, 1, 1), level);
  block->white_tropism = 1000;
  block->black_tropism = 1000;
  int heavy = ScoreKings(block, 1, 1);
  block->white_tropism = 15;
  block->black_tropism = 15;
  EXPECT_EQ(ScoreKings(block, 1, 1), heavy);
}

TEST_F(EvaluateTest, KingsInTheEndgame) {
  // Pawns on the king side only: a1 is -60, g5 +60 for White; Black's king
  // on g8 counts -20 in its own table.
  EXPECT_EQ(ScoreKings(Prepared(Load("1r4k1/5ppp/8/8/8/8/5PPP/K6R w - -")), 1, 1), -60 + 20);
  EXPECT_EQ(ScoreKings(Prepared(Load("r5k1/5ppp/8/6K1/8/8/5PPP/7R w - -")), 1, 1), 60 + 20);
  // Pawn ending on one wing: the white king is two moves from the g5 pawn,
  // the black king three from h2; White to move wins the race for pawns.
  // The king tables give 20 - 40.
  EXPECT_EQ(ScoreKings(Prepared(Load("8/8/8/4k1p1/8/4K3/7P/8 w - -")), 1, 1), -20 + 200);
  EXPECT_EQ(ScoreKings(Prepared(Load("8/8/8/4k1p1/8/4K3/7P/8 b - -")), 0, 1), -20);
}

TEST_F(EvaluateTest, PieceTerms) {
  // Knight outpost on e5 backed by d4, spoiled by a black pawn on f7.
  int outpost = ScoreKnights(Prepared(Load("6k1/8/8/4N3/3P4/8/8/6K1 w - -")));
  int spoiled = ScoreKnights(Prepared(Load("6k1/5p2/8/4N3/3P4/8/8/6K1 w - -")));
  EXPECT_EQ(outpost - spoiled, 24);
  // Bishop trapped on a7 by b6.
  int trapped = ScoreBishops(Prepared(Load("6k1/B7/1p6/8/8/8/8/6K1 w - -")));
  int loose = ScoreBishops(Prepared(Load("6k1/B7/8/1p6/8/8/8/6K1 w - -")));
  EXPECT_EQ(trapped - loose, -174);
  // Bishop pair with at most one pawn on the d- and e-files: 60.
  EXPECT_EQ(ScoreBishops(Prepared(Load("r5k1/pp3ppp/8/8/8/3BB3/PP3PPP/R5K1 w - -"))), 6 + 6 + 60);
  // Rook on the open e-file with three open files (e, f, g).
  EXPECT_EQ(ScoreRooks(Prepared(Load("6k1/pp5p/2p5/3p4/3P4/2P5/PP5P/4R1K1 w - -"))), 2 + 20);
  // Rook on a closed file that cannot reach an open one: -16.
  EXPECT_EQ(ScoreRooks(Prepared(Load("6k1/pp6/8/8/8/8/PP6/RN4K1 w - -"))), -10 - 16);
  EXPECT_EQ(ScoreRooks(Prepared(Load("6k1/pp6/8/8/8/8/PP6/R5K1 w - -"))), -10);
  // Rook behind its own passed pawn, and behind the enemy's.
  EXPECT_EQ(ScoreRooks(Prepared(Load("k7/8/8/3P4/8/8/8/3R2K1 w - -"))), 2 + 24);
  EXPECT_EQ(ScoreRooks(Prepared(Load("3R4/8/8/8/3p4/8/8/k5K1 w - -"))), 2 + 10 + 24);
  // Queen on the a-file with five pawns while the king is on g8.
  EXPECT_EQ(ScoreQueens(Prepared(Load("6k1/8/8/8/Q7/8/1PPPPP2/6K1 w - -"))), 0 - 30);
}

}  // namespace
