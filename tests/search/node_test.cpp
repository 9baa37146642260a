// The node search: forced mates with exact scores and lines, stalemate,
// repetition and fifty-move draws, extensions and reductions, abandoned
// searches, and determinism.
#include <iterator>

#include "search/search_fixture.h"
#include "search/settings.h"

namespace {

class NodeSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSearchTables();
    shared->check_countdown = 1 << 30;
    saved_mate_extension_ = mate_threat_extension;
  }
  void TearDown() override {
    shared->abort_search = 0;
    Root()->stop = 0;
    shared->draw_value[0] = shared->draw_value[1] = 0;
    mate_threat_extension = saved_mate_extension_;
  }
  int saved_mate_extension_ = 0;
};

// ---------------------------------------------------------------------------
// Forced mates: mate in n scores 32768 - 2n and the line has 2n - 1 moves that
// end in checkmate. The mate lengths were confirmed by an exhaustive search.
struct MateCase {
  const char* fen;
  int moves;
};

class ForcedMateTest : public NodeSearchTest, public testing::WithParamInterface<MateCase> {};

TEST_P(ForcedMateTest, FindsTheMateWithItsExactScoreAndLine) {
  const MateCase& c = GetParam();
  int side = SetUpRoot(c.fen);
  SearchOutcome out = RunFixedDepth(side, 2 * c.moves + 1);
  EXPECT_EQ(out.value, kMateScore - 2 * c.moves) << c.fen;
  std::vector<Move> line = FullLine(out.line, side);
  EXPECT_EQ(static_cast<int>(line.size()), 2 * c.moves - 1) << c.fen;
  EXPECT_TRUE(LineEndsInMate(line, side)) << c.fen;
}

const MateCase kMates[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},  {"r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1},
    {"6rk/6pp/7N/8/8/1Q6/8/6K1 w - - 0 1", 1}, {"r6k/6pp/7N/8/8/1Q6/8/6K1 w - - 0 1", 2},
    {"6k1/8/1q6/8/8/7n/6PP/R6K b - - 0 1", 2}, {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
    {"1k6/8/8/2K5/8/8/8/7R w - - 0 1", 3},     {"7k/8/8/8/5K2/8/8/1Q6 w - - 0 1", 4},
};

INSTANTIATE_TEST_SUITE_P(Mates, ForcedMateTest, testing::ValuesIn(kMates));

TEST_F(NodeSearchTest, MatedAndStalematedRoots) {
  shared->draw_value[0] = 25;
  int side = SetUpRoot("k7/P7/1K6/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(RunFixedDepth(side, 2).value, 25);
  ResetSearchTables();
  side = SetUpRoot("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  EXPECT_EQ(RunFixedDepth(side, 2).value, 1 - kMateScore);
}

TEST_F(NodeSearchTest, StalemateInsideTheTreeScoresTheDrawValue) {
  int side = SetUpRoot("k7/2K5/8/8/8/8/8/1Q6 w - - 0 1");
  SearchBlock* b = Root();
  shared->iteration_depth = 3;
  shared->draw_value[0] = -30;
  Move stalemating = MoveOf("Qb6", 1, side);
  ASSERT_NE(stalemating, 0u);
  b->curmv[1] = stalemating;
  ApplyMove(b, 1, stalemating, side);
  int value = SearchNode(b, -100, 100, !side, 8, 2, 1);
  RetractMove(b, 1, stalemating, side);
  EXPECT_EQ(value, -30);
  EXPECT_EQ(b->pv[1].pathl, 1);
  EXPECT_EQ(b->pv[1].path[1], stalemating);
  // And the search prefers the mate to the stalemate.
  ResetSearchTables();
  side = SetUpRoot("k7/2K5/8/8/8/8/8/1Q6 w - - 0 1");
  EXPECT_EQ(RunFixedDepth(side, 2).value, kMateScore - 2);
}

// ---------------------------------------------------------------------------
// Draws by repetition and by the fifty-move rule.

// Makes the moves at plies 1, 2, ... for alternating sides.
void MakeLine(const std::vector<const char*>& moves, int side, std::vector<Move>* made) {
  SearchBlock* b = Root();
  for (size_t i = 0; i < moves.size(); i++) {
    int ply = static_cast<int>(i) + 1;
    Move m = MoveOf(moves[i], ply, side);
    ASSERT_NE(m, 0u) << moves[i];
    b->curmv[ply] = m;
    ApplyMove(b, ply, m, side);
    b->last[ply + 1] = b->last[ply];  // the node below starts with an empty list
    made->push_back(m);
    side = !side;
  }
}

void TakeBackLine(const std::vector<Move>& made, int side) {
  int s = (made.size() % 2) ? !side : side;
  for (size_t i = made.size(); i >= 1; i--) {
    s = !s;
    RetractMove(Root(), static_cast<int>(i), made[i - 1], s);
  }
}

TEST_F(NodeSearchTest, OneRepetitionInsideTheTreeIsADraw) {
  const int kDraw = 1234;
  struct Case {
    std::vector<const char*> moves;
    bool draw;
  } cases[] = {
      {{"Nf3", "Nf6", "Ng1", "Ng8"}, true},
      {{"Nf3", "Nf6", "Nc3", "Nc6"}, false},
  };
  for (const Case& c : cases) {
    ResetSearchTables();
    shared->draw_value[1] = kDraw;
    int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    shared->iteration_depth = 4;
    std::vector<Move> made;
    MakeLine(c.moves, side, &made);
    int value = SearchNode(Root(), -5000, 5000, side, 4, 5, 1);
    TakeBackLine(made, side);
    EXPECT_EQ(value == kDraw, c.draw) << c.moves[2];
  }
}

TEST_F(NodeSearchTest, NearTheRootTheGameMustHaveRepeatedTwice) {
  const int kDraw = 1234;
  for (int cycles = 1; cycles <= 2; cycles++) {
    ResetSearchTables();
    SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    int side = 1;
    for (int c = 0; c < cycles; c++) {
      for (const char* text : {"Nf3", "Nf6", "Ng1", "Ng8"}) {
        Move m = MoveOf(text, 0, side);
        ASSERT_NE(m, 0u);
        ApplyGameMove(Root(), m, side);
        side = !side;
      }
    }
    shared->draw_value[1] = kDraw;
    side = SetUpRootKeepingHistory(side);
    shared->iteration_depth = 1;
    shared->root_alpha = -5000;
    shared->root_beta = 5000;
    int value = SearchNode(Root(), -5000, 5000, side, 6, 1, 0);
    EXPECT_EQ(value == kDraw, cycles == 2) << cycles << " cycles";
  }
}

TEST_F(NodeSearchTest, RepetitionScanStaysInsideTheList) {
  int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchBlock* b = Root();
  b->ply_state[1].rule_50 = 60;  // more reversible moves than the list holds
  shared->iteration_depth = 4;
  shared->draw_value[1] = 1234;
  std::vector<Move> made;
  MakeLine({"Nf3", "Nf6", "Nc3", "Nc6"}, side, &made);
  // The words just before the list hold this very key: a scan past the start
  // would take them for earlier positions.
  uint64_t key = b->pos.hash_key;
  for (int p = 60; p < kPlyStates; p++) b->saved_hash_key[p] = key;
  int value = SearchNode(b, -5000, 5000, side, 4, 5, 1);
  TakeBackLine(made, side);
  EXPECT_NE(value, 1234);
}

TEST_F(NodeSearchTest, FiftyMoveRuleComesBeforeTheTable) {
  int side = SetUpRoot("4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1");
  SearchBlock* b = Root();
  shared->iteration_depth = 2;
  shared->draw_value[1] = 77;
  shared->draw_value[0] = -77;
  // An exact entry for the root that would otherwise answer at once.
  StoreHashEntry(b, 1, 40, side, kBoundExact, 500, 0);
  b->ply_state[1].rule_50 = 100;
  EXPECT_EQ(SearchNode(b, -1000, 1000, side, 10, 1, 0), 77);
  b->ply_state[1].rule_50 = 99;
  EXPECT_EQ(SearchNode(b, -1000, 1000, side, 10, 1, 0), 500);
  // At 99 a reversible move draws; a pawn move starts the count again.
  ClearHashTables();
  for (const char* text : {"Nf3", "e4"}) {
    Move m = MoveOf(text, 1, side);
    b->curmv[1] = m;
    ApplyMove(b, 1, m, side);
    int value = SearchNode(b, -1000, 1000, !side, 4, 2, 1);
    RetractMove(b, 1, m, side);
    EXPECT_EQ(value == -77, text[0] == 'N') << text;
  }
}

// ---------------------------------------------------------------------------
// Extensions and reductions.

TEST_F(NodeSearchTest, ExtensionsAreCappedAndTaperedDeepInTheTree) {
  // Rh8+ gives check.
  int side = SetUpRoot("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
  SearchBlock* b = Root();
  Move check = MoveOf("Rh8+", 1, side);
  ASSERT_NE(check, 0u);
  struct Case {
    int iteration, ply, threat, extension;
  } cases[] = {
      {10, 3, 0, 4},  // check alone
      {10, 3, 1, 4},  // check and mate threat: 7, capped at 4
      {2, 4, 0, 4},   // up to ply 2d untouched
      {2, 6, 0, 2},   // 4 x (8 - 6) / 4
      {2, 9, 0, 0},   // beyond 4d nothing is left
  };
  for (const Case& c : cases) {
    shared->iteration_depth = c.iteration;
    b->ply_state[c.ply] = b->ply_state[0];
    b->curmv[c.ply] = check;
    b->in_check[c.ply] = 0;
    b->phase[c.ply] = 3;
    ApplyMove(b, c.ply, check, side);
    int e = DecideExtensionOrReduction(b, side, c.ply, 20, c.threat);
    RetractMove(b, c.ply, check, side);
    EXPECT_EQ(e, c.extension) << "ply " << c.ply;
    EXPECT_EQ(b->in_check[c.ply + 1], 1);
  }
}

TEST_F(NodeSearchTest, OneReplyExtensionSurvivesTheTaper) {
  // Black's king on h8 in check from the rook on a8 has a single reply.
  int side = SetUpFen("R6k/6p1/8/8/8/8/8/6K1 b - - 0 1");
  SearchBlock* b = Root();
  const int ply = 9;
  shared->iteration_depth = 2;
  b->ply_state[ply] = b->ply_state[0];
  b->in_check[ply] = 1;
  b->last[ply] = b->move_list;
  b->last[ply + 1] = GenerateEvasionMoves(b, ply, side, b->last[ply]);
  ASSERT_EQ(b->last[ply + 1] - b->last[ply], 1);
  Move reply = b->move_list[0];
  b->curmv[ply] = reply;
  ApplyMove(b, ply, reply, side);
  int e = DecideExtensionOrReduction(b, side, ply, 20, 0);
  RetractMove(b, ply, reply, side);
  EXPECT_EQ(e, one_reply_extension);
}

TEST_F(NodeSearchTest, LateQuietMovesAreReducedUnlessTheyMakeAPassedPawn) {
  // The black pawn on d7 stands ahead of e4 on an adjacent file, so e4 does
  // not make a passed pawn; nothing stands ahead of a4.
  int side = SetUpFen("4k3/3p4/8/8/8/8/P3P3/4K3 w - - 0 1");
  SearchBlock* b = Root();
  shared->iteration_depth = 10;
  struct Case {
    const char* move;
    int phase, depth;
    uint32_t success;
    int expected;
  } cases[] = {
      {"e4", 10, 20, 0, -reduce_amount},  // late, quiet, poor history: reduced
      {"a4", 10, 20, 0, 0},               // becomes a passed pawn
      {"e4", 9, 20, 0, 0},                // not from the last phase
      {"e4", 10, 11, 0, 0},               // too shallow
      {"e4", 10, 20, 6100, 0},            // succeeded 61% of the time
      {"Kd2", 10, 20, 0, -reduce_amount},
  };
  for (const Case& c : cases) {
    Move m = MoveOf(c.move, 1, side);
    ASSERT_NE(m, 0u) << c.move;
    b->ply_state[1] = b->ply_state[0];
    b->curmv[1] = m;
    b->phase[1] = static_cast<uint8_t>(c.phase);
    b->in_check[1] = 0;
    shared->history_success[side][m & 0xfff] = c.success;
    shared->history_tried[side][m & 0xfff] = 100;
    ApplyMove(b, 1, m, side);
    int e = DecideExtensionOrReduction(b, side, 1, c.depth, 0);
    RetractMove(b, 1, m, side);
    EXPECT_EQ(e, c.expected) << c.move << " phase " << c.phase << " depth " << c.depth;
  }
}

// Futility measures the material after the move: far below alpha a quiet
// move goes straight to the quiescence search, while a capture that brings
// the balance back within the margin gets a real node search (which leaves
// its entry in the table).
TEST_F(NodeSearchTest, FutilityCountsTheMaterialAfterTheMove) {
  // White is 700 down; Rxb4 takes the loose knight and leaves White 400 down.
  int side = SetUpRoot("3qk3/8/8/8/1n6/8/8/1R2K3 w - - 0 1");
  SearchBlock* b = Root();
  const int ply = 5;
  shared->iteration_depth = 10;
  b->ply_state[ply] = b->ply_state[0];
  b->last[ply] = b->move_list;
  b->in_check[ply] = 0;
  b->curmv[ply - 1] = 0;
  Move quiet = MoveOf("Kf1", ply, side);
  Move capture = MoveOf("Rxb4", ply, side);
  ASSERT_NE(quiet, 0u);
  ASSERT_NE(capture, 0u);
  // The quiet move comes first (as the hash move), so the capture is a later move.
  b->pv[ply].path[ply] = quiet;
  StorePvMoveInHash(b, ply, side);
  const int alpha = -500;  // at or above 150 + (-700), below 150 + (-400)
  SearchNode(b, alpha, alpha + 1, side, 8, ply, 0);

  struct Case {
    Move move;
    bool node_searched;
  } cases[] = {{capture, true}, {MoveOf("Kf2", ply, side), false}};
  for (const Case& c : cases) {
    b->curmv[ply] = c.move;
    ApplyMove(b, ply, c.move, side);
    uint64_t key = TableKey(b->pos.hash_key, !side);
    const TranspositionBucket& bucket = transposition_table[static_cast<uint32_t>(key) & hash_mask];
    bool stored = false;
    for (const TranspositionEntry& e : bucket.entry) stored |= HashEntryMatches(&e, key) != 0;
    RetractMove(b, ply, c.move, side);
    EXPECT_EQ(stored, c.node_searched) << FormatMoveText(b, c.move, ply, side);
  }
}

TEST_F(NodeSearchTest, NullMoveFindsTheMateThreat) {
  struct Case {
    const char* fen;
    bool threat;
  } cases[] = {
      {"3r2k1/5ppp/8/8/8/8/5PPP/2N3K1 w - - 0 1", true},  // ...Rd1 would mate
      {"6k1/5ppp/8/8/8/8/5PPP/2N3K1 w - - 0 1", false},   // Black has nothing to mate with
  };
  for (const Case& c : cases) {
    ResetSearchTables();
    int side = SetUpRoot(c.fen);
    SearchBlock* b = Root();
    b->mate_extensions_done = 0;
    shared->iteration_depth = 5;
    shared->root_alpha = shared->root_beta = 0;  // keep the internal search out of it
    SearchNode(b, -50, 50, side, 18, 1, 1);
    EXPECT_EQ(b->mate_extensions_done > 0, c.threat) << c.fen;
  }
}

// ---------------------------------------------------------------------------
// Abandoned searches: from the first move on, nothing of an abandoned subtree
// reaches the table, the history, the killers or the lines.

bool TableHoldsCurrentEntries() {
  for (uint64_t i = 0; i < hash_buckets; i++)
    for (const TranspositionEntry& e : transposition_table[i].entry)
      if ((e.move_and_flags >> 29) == static_cast<uint32_t>(shared->transposition_age)) return true;
  return false;
}

TEST_F(NodeSearchTest, AbandonedSearchLeavesNoTrace) {
  for (int use_stop = 0; use_stop <= 1; use_stop++) {
    ResetSearchTables();
    // The first move tried here is quiet, so any use of its value would show
    // in the history counters.
    int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    SearchBlock* b = Root();
    shared->transposition_age = 1;
    shared->iteration_depth = 4;
    shared->check_countdown = 1 << 30;
    for (int p = 0; p <= kMaxPly; p++) {
      b->pv[p].pathl = 0;
      b->pv[p].path[p] = 0;
      b->killers[p][0] = b->killers[p][1] = 0;
    }
    if (use_stop)
      b->stop = 1;
    else
      shared->abort_search = 1;
    int value = SearchNode(b, -32769, 32769, side, 18, 1, 0);
    shared->abort_search = 0;
    b->stop = 0;
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(TableHoldsCurrentEntries()) << "stop " << use_stop;
    bool history_touched = false;
    for (int s = 0; s < 2; s++)
      for (int i = 0; i < 4096; i++)
        history_touched |= shared->history[s][i] != 0 || shared->history_success[s][i] != 0 ||
                           shared->history_tried[s][i] != 1;
    EXPECT_FALSE(history_touched) << "stop " << use_stop;
    bool killers_touched = false, lines_touched = false;
    for (int p = 0; p <= kMaxPly; p++) {
      killers_touched |= b->killers[p][0] != 0 || b->killers[p][1] != 0;
      lines_touched |= b->pv[p].pathl != 0;
    }
    EXPECT_FALSE(killers_touched) << "stop " << use_stop;
    EXPECT_FALSE(lines_touched) << "stop " << use_stop;
  }
}

// ---------------------------------------------------------------------------
// The deepest plies stay inside the per-ply arrays.

TEST_F(NodeSearchTest, DeepestPliesStayInsideTheirArrays) {
  SearchBlock* b = Root();
  // The search uses plies 1 to 63 and writes ply + 1 entries; the variation
  // display probes the table up to ply 64; plies 65 and 66 are scratch plies.
  EXPECT_GE(std::size(b->hash_move), size_t(kMaxPly + 1));
  EXPECT_GE(std::size(b->curmv), size_t(kMaxPly + 1));
  EXPECT_GE(std::size(b->last), size_t(kMaxPly + 1));
  EXPECT_GE(std::size(b->in_check), size_t(kMaxPly + 1));
  EXPECT_GE(std::size(b->phase), size_t(kMaxPly + 1));
  EXPECT_GE(std::size(b->pv), size_t(kMaxPly + 1));
  EXPECT_GE(std::size(b->killers), size_t(kMaxPly + 1));
  EXPECT_GE(std::size(b->next_status), size_t(kMaxPly));
  EXPECT_GE(std::size(b->ply_state), size_t(kPlyStates));

  int side = SetUpRoot("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  Move d3 = MoveOf("d3", 1, side);
  b->pv[kMaxPly].pathl = kMaxPly;
  b->pv[kMaxPly].path[kMaxPly] = d3;
  StoreHashEntry(b, kMaxPly, 8, side, kBoundExact, 10, 0);
  int alpha = -100, threat = 0;
  ProbeHashTable(b, kMaxPly, 0, side, &alpha, 100, &threat);
  EXPECT_EQ(b->hash_move[kMaxPly], d3);
  // A node at the last ply of the search and its horizon.
  const int ply = kMaxPly - 1;
  b->ply_state[ply] = b->ply_state[0];
  b->last[ply] = b->move_list;
  b->in_check[ply] = 0;
  b->curmv[ply - 1] = 0;
  shared->iteration_depth = 30;
  int value = SearchNode(b, -100, 100, side, 12, ply, 1);
  EXPECT_GE(value, -100);
  EXPECT_LE(value, 100);
  EXPECT_EQ(SearchNode(b, -100, 100, side, 12, kMaxPly, 1), 100);
  EXPECT_EQ(SearchQuiescence(b, -100, 100, side, kMaxPly), 100);
}

// ---------------------------------------------------------------------------
// Determinism: the same fixed-depth search from cleared tables counts the same
// nodes and finds the same line.

TEST_F(NodeSearchTest, FixedDepthSearchIsDeterministic) {
  const char* fens[] = {
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
  };
  for (const char* fen : fens) {
    SearchOutcome runs[2];
    for (SearchOutcome& run : runs) {
      ResetSearchTables();
      int side = SetUpRoot(fen);
      run = RunFixedDepth(side, 5);
    }
    EXPECT_EQ(runs[0].nodes, runs[1].nodes) << fen;
    EXPECT_EQ(runs[0].value, runs[1].value) << fen;
    ASSERT_EQ(runs[0].line.pathl, runs[1].line.pathl) << fen;
    for (int i = 1; i <= runs[0].line.pathl; i++)
      EXPECT_EQ(runs[0].line.path[i], runs[1].line.path[i]) << fen;
    EXPECT_GT(runs[0].nodes, 1000u);
  }
}

}  // namespace
