// Quiescence search and the root move list.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/game.h"
#include "search/search_fixture.h"

namespace {

class QuiescenceTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSearchTables();
    shared->iteration_depth = 1;
  }
};

TEST_F(QuiescenceTest, StandPatAtOrAboveBetaReturnsAtOnce) {
  int side = SetUpRoot("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  SearchBlock* b = Root();
  b->nodes_searched = 0;
  Move* list_end = b->last[1];
  EXPECT_GE(SearchQuiescence(b, -32000, -31000, side, 1), -31000);
  EXPECT_EQ(b->nodes_searched, 1u);
  EXPECT_EQ(b->last[2], list_end);  // no capture was generated
}

TEST_F(QuiescenceTest, KingCaptureReturnsBeta) {
  // The bishop on e2 is pinned; moving it leaves the white king in check.
  int side = SetUpRoot("4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1");
  SearchBlock* b = Root();
  Move illegal = PackMove(12, 19, kBishop);  // Be2-d3
  b->curmv[1] = illegal;
  ApplyMove(b, 1, illegal, side);
  int value = SearchQuiescence(b, -100, 30000, !side, 2);
  RetractMove(b, 1, illegal, side);
  EXPECT_EQ(value, 30000);
}

TEST_F(QuiescenceTest, LosingCaptureOfTheLastPieceIsStillSearched) {
  struct Case {
    const char* fen;
    bool searched;
  } cases[] = {
      {"4k3/8/4p3/3n4/8/8/8/3QK3 w - - 0 1", true},    // Qxd5 strips Black's last piece
      {"r3k3/8/4p3/3n4/8/8/8/3QK3 w - - 0 1", false},  // Black keeps a rook: Qxd5 just loses
  };
  for (const Case& c : cases) {
    int side = SetUpRoot(c.fen);
    SearchBlock* b = Root();
    b->nodes_searched = 0;
    SearchQuiescence(b, -32000, 32000, side, 1);
    EXPECT_EQ(b->nodes_searched > 1, c.searched) << c.fen;
  }
}

TEST_F(QuiescenceTest, WinningCaptureRaisesTheScoreAndGivesTheLine) {
  // The black queen on d5 hangs.
  int side = SetUpRoot("4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1");
  SearchBlock* b = Root();
  int stand_pat = ScorePosition(b, 1, side, -32768, 32768);
  b->curmv[0] = 0;
  int value = SearchQuiescence(b, -32000, 32000, side, 1);
  EXPECT_GT(value, stand_pat + 500);
  EXPECT_EQ(b->pv[0].pathl, 1);
  EXPECT_EQ(b->pv[0].path[1], MoveOf("Qxd5", 1, side));
}

class RootListTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSearchTables();
    shared->iteration_depth = 1;
    game.last_pv.pathl = 0;
    game.last_opponent_move = 0;
  }
};

TEST_F(RootListTest, HoldsExactlyTheLegalMoves) {
  std::ifstream in(TestDataPath("perftsuite.epd"));
  std::string line;
  int positions = 0;
  while (std::getline(in, line) && positions < 40) {
    if (line.empty()) continue;
    std::stringstream fields(line);
    std::string fen, count;
    std::getline(fields, fen, ';');
    std::getline(fields, count, ';');
    int side = SetUpRoot(fen);
    PrepareRootMoves(side);
    EXPECT_EQ(shared->root_move_count, std::stoi(count)) << fen;
    std::vector<Move> legal = LegalMoves(Root(), 1, side);
    for (int i = 0; i < shared->root_move_count; i++) {
      EXPECT_NE(std::find(legal.begin(), legal.end(), shared->root_moves[i].move), legal.end());
      EXPECT_EQ(shared->root_moves[i].status, 0);
      EXPECT_EQ(shared->root_moves[i].nodes, 0u);
    }
    positions++;
  }
  EXPECT_EQ(positions, 40);
}

TEST_F(RootListTest, PreviousBestMoveComesFirst) {
  int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Move a3 = MoveOf("a3", 1, side);
  game.last_pv.pathl = 1;
  game.last_pv.path[1] = a3;
  PrepareRootMoves(side);
  EXPECT_EQ(shared->root_moves[0].move, a3);
  // A line that holds no move of its own does not count.
  game.last_pv.pathl = 0;
  PrepareRootMoves(side);
  EXPECT_NE(shared->root_moves[0].move, a3);
}

TEST_F(RootListTest, WinningMoveComesFirstAndUnderPromotionsAfterTheQueen) {
  int side = SetUpRoot("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  PrepareRootMoves(side);
  ASSERT_GE(shared->root_move_count, 4);
  Move queen = MoveOf("b8=Q+", 1, side);
  EXPECT_EQ(shared->root_moves[0].move, queen);
  // The rook promotion, also with check, must come after the queen.
  Move rook = MoveOf("b8=R+", 1, side);
  int queen_at = -1, rook_at = -1;
  for (int i = 0; i < shared->root_move_count; i++) {
    if (shared->root_moves[i].move == queen) queen_at = i;
    if (shared->root_moves[i].move == rook) rook_at = i;
  }
  EXPECT_EQ(queen_at, 0);
  EXPECT_GT(rook_at, queen_at);
}

TEST_F(RootListTest, ClearRecaptureIsAnEasyMove) {
  // Black's knight has just taken on d4; only the c-pawn can take it back.
  const char* fen = "4k3/p7/8/8/3n4/2P5/6PP/4K3 w - - 0 1";
  int side = SetUpRoot(fen);
  game.last_opponent_move = PackMove(42, 27, kKnight, kPawn);  // Nc6xd4
  PrepareRootMoves(side);
  EXPECT_EQ(shared->root_moves[0].move, MoveOf("cxd4", 1, side));
  EXPECT_EQ(shared->easy_move, 1);
  // The same position after a king move: the capture is no recapture, and a
  // best score of a pawn or more is not easy.
  game.last_opponent_move = PackMove(59, 60, kKing);
  PrepareRootMoves(side);
  EXPECT_EQ(shared->easy_move, 0);
}

TEST_F(RootListTest, WithoutAnOpponentMoveNothingIsARecapture) {
  // In check, White has Ka1 (quiet, to a1) and Qb5, which loses the queen.
  // Ka1 is far best, but White is well ahead, so only a recapture is easy.
  int side = SetUpRoot("kr6/8/4b3/7Q/8/8/2P5/1KR5 w - - 0 1");
  PrepareRootMoves(side);
  ASSERT_EQ(shared->root_move_count, 2);
  EXPECT_EQ(shared->root_moves[0].move, MoveOf("Ka1", 1, side));
  EXPECT_EQ(shared->easy_move, 0);
}

TEST_F(RootListTest, NoLegalMoveGivesAnEmptyList) {
  int side = SetUpRoot("k7/P7/1K6/8/8/8/8/8 b - - 0 1");
  PrepareRootMoves(side);
  EXPECT_EQ(shared->root_move_count, 0);
}

}  // namespace
