// Making and unmaking moves: exact restoration and agreement with a rebuild
// from the board at every node of small trees, the incremental details of
// castling, en passant and promotion moves, and moves at game level with the
// repetition list.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "position/tree_walk.h"

namespace {

using namespace tree_walk;

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr const char* kKiwipete =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

struct WalkStats {
  uint64_t nodes = 0;
  uint64_t in_check = 0;
  uint64_t castled = 0;
};

// Visits every node of the legal tree below the block's current position and
// checks, at each: the kept fields against a rebuild from the board; that
// every pseudo-legal move, legal or not, is taken back exactly; that the
// evasions in check give the same legal moves as the full generators; and
// that every generated move passes the stored-move test.
void Walk(SearchBlock* block, int ply, int depth, int side, WalkStats* stats) {
  stats->nodes++;
  const PlyState& state = block->ply_state[ply];
  if (state.castle_white < 0 || state.castle_black < 0) stats->castled++;
  ASSERT_TRUE(SamePosition(block->pos, RebuildFromBoard(block->pos.board, state))) << "ply " << ply;

  Move all[256];
  Move* end = GenerateCaptureMoves(block, ply, side, all);
  end = GenerateQuietMoves(block, ply, side, end);
  std::set<Move> distinct(all, end);
  ASSERT_EQ(distinct.size(), static_cast<size_t>(end - all)) << "a move generated twice";
  for (Move* m = all; m < end; m++) {
    ASSERT_EQ(IsMovePseudoLegal(block, ply, side, *m), 1) << std::hex << *m;
  }

  Move* first = all;
  Move* last = end;
  Move evasions[256];
  if (InCheck(block, side)) {
    stats->in_check++;
    Move* evasion_end = GenerateEvasionMoves(block, ply, side, evasions);
    for (Move* m = evasions; m < evasion_end; m++) {
      ASSERT_TRUE(distinct.count(*m))
          << "evasion not among the pseudo-legal moves " << std::hex << *m;
    }
    ASSERT_EQ(LegalSubset(block, ply, side, evasions, evasion_end),
              LegalSubset(block, ply, side, all, end));
    first = evasions;
    last = evasion_end;
  }

  unsigned char before[sizeof(Position)];
  std::memcpy(before, &block->pos, sizeof(Position));
  const PlyState state_before = state;
  for (Move* m = first; m < last; m++) {
    ApplyMove(block, ply, *m, side);
    if (depth > 1 && !InCheck(block, side)) {
      Walk(block, ply + 1, depth - 1, !side, stats);
      if (::testing::Test::HasFatalFailure()) return;
    } else {
      ASSERT_TRUE(
          SamePosition(block->pos, RebuildFromBoard(block->pos.board, block->ply_state[ply + 1])))
          << "after " << std::hex << *m;
    }
    RetractMove(block, ply, *m, side);
    ASSERT_EQ(std::memcmp(before, &block->pos, sizeof(Position)), 0)
        << "not restored after " << std::hex << *m;
    ASSERT_EQ(std::memcmp(&state_before, &block->ply_state[ply], sizeof(PlyState)), 0);
  }
}

// Walks from ply 1, as the search does, so that castling inside the tree
// leaves negative castling values.
WalkStats WalkFrom(const std::string& fen, int depth) {
  int side = SetUpFen(fen);
  Root()->ply_state[1] = Root()->ply_state[0];
  WalkStats stats;
  Walk(Root(), 1, depth, side, &stats);
  return stats;
}

TEST(MakeWalk, PublishedPositionsStayConsistent) {
  const char* const fens[] = {
      kStart,
      kKiwipete,
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
  };
  uint64_t in_check = 0, castled = 0;
  for (const char* fen : fens) {
    WalkStats stats = WalkFrom(fen, 3);
    ASSERT_FALSE(HasFatalFailure()) << fen;
    in_check += stats.in_check;
    castled += stats.castled;
  }
  // The walks did reach the interesting cases.
  EXPECT_GT(in_check, 100u);
  EXPECT_GT(castled, 100u);
}

TEST(MakeWalk, SuitePositionsStayConsistent) {
  std::ifstream in(TestDataPath("perftsuite.epd"));
  std::string line;
  int positions = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    WalkFrom(line.substr(0, line.find(';')), 2);
    ASSERT_FALSE(HasFatalFailure()) << line;
    positions++;
  }
  EXPECT_GT(positions, 100);
}

class MakeMove : public ::testing::Test {
 protected:
  int Setup(const char* fen) {
    side_ = SetUpFen(fen);
    return side_;
  }
  // Makes the move at the ply and checks the result against a rebuild;
  // returns the move for taking it back.
  Move Make(const std::string& text, int ply = 0) {
    Move m = MoveOf(text);
    ApplyMove(Root(), ply, m, side_);
    EXPECT_TRUE(
        SamePosition(Root()->pos, RebuildFromBoard(Root()->pos.board, Root()->ply_state[ply + 1])))
        << text;
    side_ = !side_;
    return m;
  }
  const PlyState& Next(int ply = 0) { return Root()->ply_state[ply + 1]; }
  const Position& Pos() { return Root()->pos; }
  int side_ = 1;
};

TEST_F(MakeMove, DoublePushRecordsEnPassantOnlyWhenUsable) {
  Setup("4k3/8/8/8/8/8/4P3/4K3 w - -");
  uint64_t key = Pos().hash_key;
  Make("e2e4");
  EXPECT_EQ(Next().enpassant, 0);
  EXPECT_EQ(Pos().hash_key, key ^ PieceKey(1, Sq("e2")) ^ PieceKey(1, Sq("e4")));

  Setup("4k3/8/8/8/3p4/8/4P3/4K3 w - -");
  key = Pos().hash_key;
  Make("e2e4");
  EXPECT_EQ(Next().enpassant, Sq("e3"));
  EXPECT_EQ(Pos().hash_key,
            key ^ PieceKey(1, Sq("e2")) ^ PieceKey(1, Sq("e4")) ^ enpassant_keys[Sq("e3")]);
}

TEST_F(MakeMove, EnPassantCaptureRemovesThePawnAndTheSquare) {
  Setup("4k3/8/8/8/3p4/8/4P3/4K3 w - -");
  Make("e2e4", 0);
  Move capture = Make("d4e3", 1);
  const PlyState& after = Next(1);
  EXPECT_EQ(after.enpassant, 0);
  EXPECT_EQ(after.rule_50, 0);
  EXPECT_EQ(Pos().TotalPieces, 3);
  EXPECT_EQ(Pos().white_pawns, 0);
  EXPECT_EQ(Pos().board[Sq("e4")], 0);
  EXPECT_EQ(Pos().board[Sq("e3")], -1);
  EXPECT_EQ(Pos().material_evaluation, -pawn_value);
  RetractMove(Root(), 1, capture, 0);
  EXPECT_EQ(Pos().board[Sq("e4")], 1);
  EXPECT_EQ(Pos().board[Sq("e3")], 0);
  EXPECT_EQ(Pos().TotalPieces, 4);
}

TEST_F(MakeMove, CastlingMovesTheRookAndDropsBothRightsKeys) {
  Setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  Root()->ply_state[3] = Root()->ply_state[0];
  uint64_t key = Pos().hash_key;
  Move castle = MoveOf("e1g1");
  EXPECT_EQ(castle, 12676u);
  ApplyMove(Root(), 3, castle, 1);
  EXPECT_EQ(Next(3).castle_white, -3);
  EXPECT_EQ(Next(3).castle_black, 3);
  EXPECT_EQ(Pos().board[Sq("f1")], 6);
  EXPECT_EQ(Pos().board[Sq("h1")], 0);
  EXPECT_EQ(Pos().white_king, Sq("g1"));
  EXPECT_EQ(Pos().hash_key, key ^ castle_keys[kCastleWhiteKing] ^ castle_keys[kCastleWhiteQueen] ^
                                PieceKey(3, Sq("e1")) ^ PieceKey(3, Sq("g1")) ^
                                PieceKey(6, Sq("h1")) ^ PieceKey(6, Sq("f1")));
  EXPECT_EQ(Next(3).rule_50, 1);
  RetractMove(Root(), 3, castle, 1);
  EXPECT_TRUE(SamePosition(Pos(), RebuildFromBoard(Pos().board, Root()->ply_state[3])));
  EXPECT_EQ(Pos().board[Sq("h1")], 6);

  // Queen side for Black at ply 0 leaves the value 0, and only the held
  // right's key changes.
  Setup("r3k2r/8/8/8/8/8/8/R3K2R b q -");
  key = Pos().hash_key;
  Make("e8c8");
  EXPECT_EQ(Next().castle_black, 0);
  EXPECT_EQ(Pos().board[Sq("d8")], -6);
  EXPECT_EQ(Pos().hash_key, key ^ castle_keys[kCastleBlackQueen] ^ PieceKey(-3, Sq("e8")) ^
                                PieceKey(-3, Sq("c8")) ^ PieceKey(-6, Sq("a8")) ^
                                PieceKey(-6, Sq("d8")));
}

TEST_F(MakeMove, RookMovesAndRookCapturesRemoveRights) {
  Setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  uint64_t key = Pos().hash_key;
  Make("h1h4", 0);
  EXPECT_EQ(Next(0).castle_white, 2);
  EXPECT_EQ(Pos().hash_key,
            key ^ castle_keys[kCastleWhiteKing] ^ PieceKey(6, Sq("h1")) ^ PieceKey(6, Sq("h4")));
  Make("e8d8", 1);
  key = Pos().hash_key;
  Make("h4h1", 2);
  EXPECT_EQ(Next(2).castle_white, 2);
  EXPECT_EQ(Pos().hash_key, key ^ PieceKey(6, Sq("h4")) ^ PieceKey(6, Sq("h1")));

  Setup("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  key = Pos().hash_key;
  Make("a1a8");
  EXPECT_EQ(Next().castle_black, 1);
  EXPECT_EQ(Next().castle_white, 1);
  EXPECT_EQ(Pos().hash_key, key ^ castle_keys[kCastleBlackQueen] ^ castle_keys[kCastleWhiteQueen] ^
                                PieceKey(6, Sq("a1")) ^ PieceKey(6, Sq("a8")) ^
                                PieceKey(-6, Sq("a8")));
}

TEST_F(MakeMove, PromotionWithCaptureUpdatesCountsAndSliderSets) {
  Setup("r3k3/1P6/8/8/8/8/8/4K3 w q -");
  Make("b7a8q");
  EXPECT_TRUE(Pos().rooks_queens & set_mask[Sq("a8")]);
  EXPECT_TRUE(Pos().bishops_queens & set_mask[Sq("a8")]);
  EXPECT_EQ(Pos().white_pawns, 0);
  EXPECT_EQ(Pos().white_pieces, 9);
  EXPECT_EQ(Pos().black_pieces, 0);
  EXPECT_EQ(Pos().majors, 2);
  EXPECT_EQ(Pos().material_evaluation, queen_value);
  EXPECT_EQ(Next().castle_black, 0);

  // The same with a rook on a8 and other men around, from a balanced count.
  Setup("r3k3/1P6/8/8/8/8/8/R3K3 w Qq -");
  int majors = Pos().majors, white_pieces = Pos().white_pieces, black_pieces = Pos().black_pieces;
  Make("b7a8q");
  EXPECT_EQ(Pos().majors, majors + 3);
  EXPECT_EQ(Pos().white_pieces, white_pieces + 9);
  EXPECT_EQ(Pos().black_pieces, black_pieces - 5);

  // Under-promotion by push, then back.
  Setup("4k3/1P6/8/8/8/8/8/4K3 w - -");
  unsigned char before[sizeof(Position)];
  std::memcpy(before, &Pos(), sizeof(Position));
  Move promotion = Make("b7b8n");
  EXPECT_EQ(Pos().board[Sq("b8")], 2);
  EXPECT_EQ(Pos().minors, 1);
  EXPECT_EQ(Pos().pawn_hash_key, 0u);
  RetractMove(Root(), 0, promotion, 1);
  EXPECT_EQ(std::memcmp(before, &Pos(), sizeof(Position)), 0);
}

TEST_F(MakeMove, FiftyMoveCounterCountsResetsAndSaturates) {
  Setup("r3k2r/p7/8/8/8/8/P7/R3K2R w KQkq -");
  Root()->ply_state[0].rule_50 = 7;
  Make("e1g1", 0);
  EXPECT_EQ(Next(0).rule_50, 8);
  Make("h8h7", 1);
  EXPECT_EQ(Next(1).rule_50, 9);
  Make("a2a3", 2);
  EXPECT_EQ(Next(2).rule_50, 0);
  Make("h7h2", 3);
  EXPECT_EQ(Next(3).rule_50, 1);
  Make("g1h2", 4);
  EXPECT_EQ(Next(4).rule_50, 0);

  // The byte-wide counter stops at its top instead of wrapping to 0.
  Setup("4k3/8/8/8/8/8/8/4K1N1 w - -");
  Root()->ply_state[0].rule_50 = 254;
  Make("g1f3", 0);
  EXPECT_EQ(Next(0).rule_50, 255);
  Make("e8d8", 1);
  EXPECT_EQ(Next(1).rule_50, 255);
}

TEST_F(MakeMove, CapturingAKingIsReportedAndUndone) {
  Setup("4k3/8/8/8/8/8/8/4K3 w - -");
  // An impossible position made by hand: a white rook attacking the king of
  // the side not to move.
  Root()->pos.board[Sq("e2")] = 6;
  RebuildPositionFromBoard(&Root()->ply_state[0]);
  std::vector<Move> captures = Captures(Root(), 0, 1);
  Move take_king = PackMove(Sq("e2"), Sq("e8"), kRook, kKing);
  ASSERT_NE(std::find(captures.begin(), captures.end(), take_king), captures.end());
  EXPECT_EQ(IsMovePseudoLegal(Root(), 0, 1, take_king), 0);

  unsigned char before[sizeof(Position)];
  std::memcpy(before, &Pos(), sizeof(Position));
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  ApplyMove(Root(), 0, take_king, 1);
  RetractMove(Root(), 0, take_king, 1);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("captured a king\npiece=6,from=12,to=60,captured=3\nply=0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(std::memcmp(before, &Pos(), sizeof(Position)), 0);
}

class GameMove : public ::testing::Test {
 protected:
  void Play(const std::string& text) {
    index_ = ApplyGameMove(Root(), MoveOf(text), side_);
    side_ = !side_;
  }
  int side_ = 1;
  int index_ = 0;
};

TEST_F(GameMove, RepetitionListRestartsOnIrreversibleMoves) {
  side_ = SetUpFen(kStart);
  Play("e2e4");
  EXPECT_EQ(index_, 0);
  EXPECT_EQ(Root()->repetition_list[0], Root()->pos.hash_key);
  uint64_t after_pawn = Root()->pos.hash_key;
  Play("g8f6");
  EXPECT_EQ(index_, 1);
  EXPECT_EQ(Root()->rep_index, 1);
  EXPECT_EQ(Root()->repetition_list[0], after_pawn);
  EXPECT_EQ(Root()->repetition_list[1], Root()->pos.hash_key);
  Play("b1c3");
  Play("f6e4");  // a capture
  EXPECT_EQ(index_, 0);
  // Ply 0 always describes the game position.
  EXPECT_EQ(std::memcmp(&Root()->ply_state[0], &Root()->ply_state[1], sizeof(PlyState)), 0);
  EXPECT_EQ(Root()->ply_state[0].rule_50, 0);
}

TEST_F(GameMove, CastlingAtGameLevelLeavesZero) {
  side_ = SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  Play("e1c1");
  EXPECT_EQ(Root()->ply_state[0].castle_white, 0);
  EXPECT_EQ(Root()->ply_state[1].castle_white, 0);
  EXPECT_EQ(Root()->ply_state[0].castle_black, 3);
  Play("e8g8");
  EXPECT_EQ(Root()->ply_state[0].castle_black, 0);
  EXPECT_EQ(index_, 2);
}

TEST_F(GameMove, LongReversibleRunsStayInsideTheList) {
  side_ = SetUpFen("4k1n1/8/8/8/8/8/8/4K1N1 w - -");
  const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<uint64_t> keys;
  for (int move = 0; move < 600; move++) {
    Play(cycle[move % 4]);
    keys.push_back(Root()->pos.hash_key);
    ASSERT_LE(index_, kMaxRepIndex);
    ASSERT_EQ(Root()->rep_index, index_);
    ASSERT_EQ(Root()->repetition_list[index_], Root()->pos.hash_key);
  }
  EXPECT_EQ(Root()->ply_state[0].rule_50, 255);
  // The search still has room for its whole path behind the game positions.
  EXPECT_LE(index_ + kMaxPly + 1, kRepetitionSize - 1);
  // The kept entries are the latest game positions, oldest first, so that
  // every second entry back from the current one has the same side to move.
  for (int back = 0; back <= index_; back++) {
    ASSERT_EQ(Root()->repetition_list[index_ - back], keys[keys.size() - 1 - back]) << back;
  }
}

}  // namespace
