// Move selection phases, killer moves and history counters.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "search/search_fixture.h"

namespace {

// A move as the selector left it in curmv[1], with the phase number the call returned.
struct Yield {
  Move move;
  int phase;
};

// What the look-ahead named before a selection call: the phase the node was
// in, the guess, and the move the call then yielded.
using PeekCheck = std::function<void(int before, Move guess, Move yielded)>;

// Runs the selector of the node at ply 1 of the root block until it is used
// up, the way the node search does. With `peek`, PeekNextMove is asked before
// every call and its guess handed to `peek` with the move that came.
std::vector<Yield> SelectAll(int side, const PeekCheck& peek = nullptr) {
  SearchBlock* b = Root();
  // Phase 1 with an empty move list is the state of a node just entered, so repeated runs on one
  // position start alike. The hash move, killers and counters are left as the caller set them.
  b->next_status[1].phase = 1;
  b->last[2] = b->last[1];
  std::vector<Yield> out;
  // Asked once, since selecting does not move a piece. A side in check has its own selector, as in
  // the search.
  bool in_check = SideInCheck(b, side);
  // The bound is far above the number of moves in a chess position, so a selector that never
  // reports its end shows up as repeated moves instead of a hang.
  for (int guard = 0; guard < 600; guard++) {
    // Read before the two calls, because the selector moves the phase on.
    const int before = b->next_status[1].phase;
    const Move guess = peek ? PeekNextMove(b, 1, side) : 0;
    int phase = in_check ? SelectEvasionByPhase(b, 1, side) : SelectMoveByPhase(b, 1, side);
    // Phase 0 means that no move is left, so curmv[1] is not read. The callback is not reached
    // either, and a guess made before this last call goes unchecked.
    if (phase == 0) break;
    out.push_back({b->curmv[1], phase});
    if (peek) peek(before, guess, b->curmv[1]);
  }
  return out;
}

// The selector may yield moves that leave the own king attacked; the search finds that out after
// making them. Each move is therefore tried on the board, which must still hold the position the
// moves were selected from.
std::vector<Move> LegalOnly(const std::vector<Yield>& yields, int side) {
  SearchBlock* b = Root();
  std::vector<Move> legal;
  for (const Yield& y : yields) {
    ApplyMove(b, 1, y.move, side);
    if (!SideInCheck(b, side)) legal.push_back(y.move);
    RetractMove(b, 1, y.move, side);
  }
  return legal;
}

// Position of a phase in the selection order.
int PhaseRank(int phase) {
  // A rank is an index into this table. A phase that is not listed gets 7, behind the known ones.
  static const int order[] = {1, 3, 4, 5, 8, 9, 10};
  return static_cast<int>(std::find(std::begin(order), std::end(order), phase) - order);
}

// A line holds the FEN, a semicolon and the number of legal moves; later fields are ignored. A
// file that cannot be opened gives an empty list, so the tests need their lower bounds on what was
// checked.
std::vector<std::pair<std::string, int>> SuitePositions() {
  std::vector<std::pair<std::string, int>> out;
  std::ifstream in(TestDataPath("perftsuite.epd"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream fields(line);
    std::string fen, count;
    std::getline(fields, fen, ';');
    std::getline(fields, count, ';');
    out.push_back({fen, std::stoi(count)});
  }
  return out;
}

// Tests that walk the suite reset again for each position, as killers and counters of one position
// would otherwise reorder the moves of the next.
class MoveSelectionTest : public testing::Test {
 protected:
  void SetUp() override { ResetSearchTables(); }
};

// Every legal move of every suite position comes exactly once, the hash move
// first, with killers and history counters in play, in phase order.
TEST_F(MoveSelectionTest, EachLegalMoveExactlyOnceHashMoveFirst) {
  auto positions = SuitePositions();
  ASSERT_GT(positions.size(), 100u);
  int checked = 0;
  for (const auto& [fen, legal_count] : positions) {
    ResetSearchTables();
    int side = SetUpRoot(fen);
    SearchBlock* b = Root();
    std::vector<Move> legal = LegalMoves(b, 1, side);
    ASSERT_EQ(static_cast<int>(legal.size()), legal_count) << fen;
    // Mate and stalemate positions have no last move to take as hash move.
    if (legal.empty()) continue;
    // Hash move: a capture when there is one (it must not come again in the
    // capture phase), else the last legal move.
    Move hash = legal.back();
    // The last capture in the list wins.
    for (Move m : legal)
      if (MoveCaptured(m)) hash = m;
    std::vector<Move> quiet;
    // The hash move is left out, so that the killers and counters set below belong to other moves.
    for (Move m : legal)
      if (IsQuietMove(m) && m != hash) quiet.push_back(m);
    b->hash_move[1] = hash;
    b->killers[1][0] = quiet.size() > 0 ? quiet[0] : 0;
    // With fewer than two quiet moves the hash move doubles as second killer, which must not make
    // it come twice.
    b->killers[1][1] = quiet.size() > 1 ? quiet[1] : hash;
    // Up to six further moves get counters from 102 to 107. The history phases take at most four,
    // so with more than four the rest has to turn up in the last phase.
    for (size_t i = 2; i < quiet.size() && i < 8; i++)
      shared->history[side][quiet[i] & 0xfff] = static_cast<uint32_t>(100 + i);

    std::vector<Yield> yields = SelectAll(side);
    ASSERT_FALSE(yields.empty()) << fen;
    EXPECT_EQ(yields[0].move, hash) << fen;
    EXPECT_EQ(yields[0].phase, 1) << fen;
    std::map<Move, int> seen;
    for (const Yield& y : yields) seen[y.move]++;
    for (const auto& [move, count] : seen) EXPECT_EQ(count, 1) << fen << " move " << move;
    // Comparing sorted lists finds both a legal move that was never yielded and one that came
    // twice.
    std::vector<Move> got = LegalOnly(yields, side);
    std::vector<Move> want = legal;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << fen;
    if (!SideInCheck(b, side)) {
      for (size_t i = 1; i < yields.size(); i++)
        EXPECT_LE(PhaseRank(yields[i - 1].phase), PhaseRank(yields[i].phase)) << fen;
    } else {
      // Evasions have no phases of their own: after the hash move each one is reported as phase
      // 10.
      for (size_t i = 1; i < yields.size(); i++) EXPECT_EQ(yields[i].phase, 10) << fen;
    }
    checked++;
  }
  EXPECT_GT(checked, 100);
}

// Looking ahead at the next move changes nothing the selector yields, and in
// the capture, history and remaining phases it names the move that comes.
TEST_F(MoveSelectionTest, PeekingAtTheNextMoveChangesNothingAndNamesIt) {
  auto positions = SuitePositions();
  // Counts the guesses that were compared; without it the test would also pass if the look-ahead
  // never named a move.
  int named = 0;
  for (const auto& [fen, legal_count] : positions) {
    ResetSearchTables();
    int side = SetUpRoot(fen);
    SearchBlock* b = Root();
    // Evasions have their own test below.
    if (SideInCheck(b, side)) continue;
    std::vector<Move> legal = LegalMoves(b, 1, side);
    if (legal.empty()) continue;
    std::vector<Move> quiet;
    for (Move m : legal)
      if (IsQuietMove(m)) quiet.push_back(m);
    // Called before both runs, because the reset between them clears the killers and counters. The
    // hash move may be among the quiet moves here, so a killer can equal it.
    auto prepare = [&] {
      b->hash_move[1] = legal.back();
      b->killers[1][0] = quiet.size() > 1 ? quiet[1] : 0;
      b->killers[1][1] = quiet.size() > 2 ? quiet[2] : 0;
      for (size_t i = 3; i < quiet.size() && i < 9; i++)
        shared->history[side][quiet[i] & 0xfff] = static_cast<uint32_t>(100 + i);
    };
    prepare();
    std::vector<Yield> plain = SelectAll(side);

    ResetSearchTables();
    SetUpRoot(fen);
    prepare();
    // A guess of 0 names nothing and is let through, and so is a guess made in another phase. The
    // phase tested is the one before the call, even if the call itself moves on to the next.
    std::vector<Yield> peeked = SelectAll(side, [&](int before, Move guess, Move yielded) {
      if (guess && (before == 3 || before == 9 || before == 10)) {
        EXPECT_EQ(guess, yielded) << fen << " phase " << before;
        named++;
      }
    });
    // Has to be fatal, as the loop below indexes both lists by the length of one.
    ASSERT_EQ(peeked.size(), plain.size()) << fen;
    for (size_t i = 0; i < plain.size(); i++) {
      EXPECT_EQ(peeked[i].move, plain[i].move) << fen;
      EXPECT_EQ(peeked[i].phase, plain[i].phase) << fen;
    }
  }
  EXPECT_GT(named, 500);
}

// In check, the look-ahead names every evasion after the first before it
// comes, and changes nothing the selector yields.
TEST_F(MoveSelectionTest, PeekingNamesTheNextEvasion) {
  auto positions = SuitePositions();
  // The suite may hold few checks, so three are added: by a bishop on each side and by a queen
  // with castling rights present. Their count of 0 is not used in this test.
  positions.push_back({"4k3/8/8/8/1b6/8/2P2P2/4K1N1 w - - 0 1", 0});
  positions.push_back({"r3k2r/8/8/8/4q3/8/3P1P2/R3K2R w KQkq - 0 1", 0});
  positions.push_back({"4k3/8/8/1B6/8/8/8/4K3 b - - 0 1", 0});
  int named = 0;
  for (const auto& [fen, legal_count] : positions) {
    ResetSearchTables();
    int side = SetUpRoot(fen);
    SearchBlock* b = Root();
    // The hash move comes from phase 1, so a second evasion is needed before phase 10 has one to
    // name.
    if (!SideInCheck(b, side) || LegalMoves(b, 1, side).size() < 2) continue;
    b->hash_move[1] = LegalMoves(b, 1, side).back();
    std::vector<Yield> plain = SelectAll(side);
    std::vector<Yield> peeked = SelectAll(side, [&](int before, Move guess, Move yielded) {
      // Unlike in the test above, a guess of 0 fails here too: in check the next evasion must be
      // named.
      if (before == 10) {
        EXPECT_EQ(guess, yielded) << fen;
        named++;
      }
    });
    ASSERT_EQ(peeked.size(), plain.size()) << fen;
    for (size_t i = 0; i < plain.size(); i++) EXPECT_EQ(peeked[i].move, plain[i].move) << fen;
  }
  EXPECT_GE(named, 10);
}

TEST_F(MoveSelectionTest, QuietMovesWithoutHistoryComeInGenerationOrder) {
  int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchBlock* b = Root();
  b->hash_move[1] = 0;
  // Hash move, killers and counters are all empty, so the 20 moves can come from the last phase
  // alone.
  std::vector<Yield> yields = SelectAll(side);
  Move generated[64];
  Move* end = GenerateQuietMoves(b, 1, side, generated);
  ASSERT_EQ(yields.size(), static_cast<size_t>(end - generated));
  for (size_t i = 0; i < yields.size(); i++) {
    EXPECT_EQ(yields[i].move, generated[i]);
    EXPECT_EQ(yields[i].phase, 10);
  }
}

TEST_F(MoveSelectionTest, BestHistoryCountersComeFirstUpToFour) {
  int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchBlock* b = Root();
  const char* ranked[] = {"d4", "Nf3", "c4", "e4", "g3"};  // counters 50, 40, 30, 20, 10
  std::vector<Move> moves;
  for (int i = 0; i < 5; i++) {
    moves.push_back(MoveOf(ranked[i], 1, side));
    ASSERT_NE(moves.back(), 0u);
    // The low 12 bits of a move index its counter.
    shared->history[side][moves.back() & 0xfff] = 50 - 10 * i;
  }
  b->hash_move[1] = 0;
  std::vector<Yield> yields = SelectAll(side);
  ASSERT_EQ(yields.size(), 20u);
  // The best counter is reported as phase 8 and the next three as 9. The fifth move, g3 with
  // counter 10, has to wait for phase 10.
  const int phases[] = {8, 9, 9, 9};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(yields[i].move, moves[i]);
    EXPECT_EQ(yields[i].phase, phases[i]);
  }
  for (size_t i = 4; i < yields.size(); i++) EXPECT_EQ(yields[i].phase, 10);
}

// The history phase follows counters that change between two calls, as the
// search of a move changes them: a bonus that lifts a move above the others,
// and a halving (set off by the other side's bonus) that brings a counter of
// 1 down to 0, after which the move waits for the last phase.
TEST_F(MoveSelectionTest, HistoryPhaseFollowsCountersChangedBetweenCalls) {
  int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchBlock* b = Root();
  Move d4 = MoveOf("d4", 1, side), nf3 = MoveOf("Nf3", 1, side), c4 = MoveOf("c4", 1, side);
  Move g3 = MoveOf("g3", 1, side);
  ASSERT_TRUE(d4 && nf3 && c4 && g3);
  shared->history[side][d4 & 0xfff] = 50;
  shared->history[side][nf3 & 0xfff] = 40;
  shared->history[side][c4 & 0xfff] = 1;
  shared->history[side][g3 & 0xfff] = 10;
  b->hash_move[1] = 0;
  // The same start as in SelectAll(), done by hand because the counters must change between single
  // calls.
  b->next_status[1].phase = 1;
  b->last[2] = b->last[1];
  auto next = [&] {
    int phase = SelectMoveByPhase(b, 1, side);
    return Yield{b->curmv[1], phase};
  };
  Yield first = next();
  EXPECT_EQ(first.move, d4);
  EXPECT_EQ(first.phase, 8);
  // The bonus is the square of the depth, 8 x 8 = 64. It is given at ply 3, so the killers of ply
  // 1 stay empty.
  AddHistoryBonus(b, 3, 8, side, g3);  // 10 + 64: g3 now leads
  Yield second = next();
  EXPECT_EQ(second.move, g3);
  EXPECT_EQ(second.phase, 9);
  const Move knight = PackMove(62, 45, kKnight);  // the other side's Ng8-f6
  // 0x7ff0 is 32752, and 64 more makes 32816, above the limit of 32767. Halving then leaves Nf3
  // with 20 and c4 with 0.
  shared->history[!side][knight & 0xfff] = 0x7ff0;
  AddHistoryBonus(b, 4, 8, !side, knight);  // past 0x7fff: every counter is halved
  EXPECT_EQ(shared->history[side][c4 & 0xfff], 0u);
  Yield third = next();
  EXPECT_EQ(third.move, nf3);
  EXPECT_EQ(third.phase, 9);
  // Only three moves came from the history phases, but no counter above 0 is left among the
  // others, so the last phase begins. It must not bring back the three already yielded.
  Yield fourth = next();
  EXPECT_EQ(fourth.phase, 10);
  EXPECT_NE(fourth.move, d4);
  EXPECT_NE(fourth.move, g3);
  EXPECT_NE(fourth.move, nf3);
}

TEST_F(MoveSelectionTest, LosingCapturesWaitForTheLastPhase) {
  // Nxf3 wins a knight and comes in phase 3; Qxd5 loses the queen for a pawn
  // and comes first in phase 10, ahead of the quiet moves.
  int side = SetUpRoot("4k3/8/4p3/3p4/8/5n2/Q2N4/K7 w - - 0 1");
  SearchBlock* b = Root();
  b->hash_move[1] = 0;
  std::vector<Yield> yields = SelectAll(side);
  Move good = MoveOf("Nxf3", 1, side);
  Move bad = MoveOf("Qxd5", 1, side);
  ASSERT_NE(good, 0u);
  ASSERT_NE(bad, 0u);
  ASSERT_GE(yields.size(), 3u);
  EXPECT_EQ(yields[0].move, good);
  EXPECT_EQ(yields[0].phase, 3);
  EXPECT_EQ(yields[1].move, bad);
  EXPECT_EQ(yields[1].phase, 10);
  // No capture may follow, which also shows that neither of the two comes a second time.
  for (size_t i = 2; i < yields.size(); i++) EXPECT_TRUE(IsQuietMove(yields[i].move));
}

// The only capture is Qxd5, and the pawn on e6 guards d5. The capture phase then yields nothing,
// and the move is kept for the last phase instead of being dropped.
TEST_F(MoveSelectionTest, AllCapturesLosingGivesNoCapturePhase) {
  int side = SetUpRoot("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
  Root()->hash_move[1] = 0;
  std::vector<Yield> yields = SelectAll(side);
  ASSERT_FALSE(yields.empty());
  for (const Yield& y : yields) EXPECT_NE(y.phase, 3);
  EXPECT_EQ(yields[0].move, MoveOf("Qxd5", 1, side));
  EXPECT_EQ(yields[0].phase, 10);
}

TEST_F(MoveSelectionTest, KillersAreSkippedWhenTheyAreTheHashMoveOrDoNotFit) {
  int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchBlock* b = Root();
  Move e4 = MoveOf("e4", 1, side);
  Move nf3 = MoveOf("Nf3", 1, side);
  b->hash_move[1] = e4;
  b->killers[1][0] = e4;                       // the hash move
  b->killers[1][1] = PackMove(3, 39, kQueen);  // Qd1-h5 is blocked here
  std::vector<Yield> yields = SelectAll(side);
  EXPECT_EQ(yields[0].move, e4);
  // Phases 4 and 5 are those of the first and second killer.
  for (const Yield& y : yields) EXPECT_TRUE(y.phase != 4 && y.phase != 5);
  // Still 20 moves: a killer that is passed over is neither lost nor yielded twice.
  EXPECT_EQ(yields.size(), 20u);

  b->hash_move[1] = e4;
  b->killers[1][0] = nf3;
  b->killers[1][1] = 0;
  yields = SelectAll(side);
  ASSERT_GE(yields.size(), 2u);
  EXPECT_EQ(yields[1].move, nf3);
  EXPECT_EQ(yields[1].phase, 4);
  // Nf3 came early as a killer, so the last phase has to leave it out.
  EXPECT_EQ(yields.size(), 20u);
}

TEST_F(MoveSelectionTest, EvasionsComeOnceHashMoveFirst) {
  // White is in check from the bishop on b4.
  int side = SetUpRoot("4k3/8/8/8/1b6/8/2P2P2/4K1N1 w - - 0 1");
  SearchBlock* b = Root();
  ASSERT_TRUE(SideInCheck(b, side));
  // c3 blocks the diagonal from b4 to e1, so it is a legal evasion and can serve as hash move.
  Move hash = MoveOf("c3", 1, side);
  ASSERT_NE(hash, 0u);
  b->hash_move[1] = hash;
  std::vector<Yield> yields = SelectAll(side);
  ASSERT_FALSE(yields.empty());
  EXPECT_EQ(yields[0].move, hash);
  std::vector<Move> got = LegalOnly(yields, side);
  std::vector<Move> want = LegalMoves(b, 1, side);
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// An unknown phase prints a message and returns 0, the same value as an exhausted list, so a
// caller's loop ends normally.
TEST_F(MoveSelectionTest, BadPhaseEndsTheList) {
  int side = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Root()->next_status[1].phase = 42;
  testing::internal::CaptureStdout();
  EXPECT_EQ(SelectMoveByPhase(Root(), 1, side), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("oops!  next_status.phase is bad! [normal 42]"), std::string::npos);
}

// Starts each test with empty killers and counters. The tests work at ply 3, which here just picks
// the killer slots; no moves are played to get there.
class HistoryTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSearchTables();
    side_ = SetUpRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  }
  int side_ = 1;
};

TEST_F(HistoryTest, CutOffRaisesTheCounterAndShiftsTheKillers) {
  SearchBlock* b = Root();
  Move e4 = MoveOf("e4", 3, side_), d4 = MoveOf("d4", 3, side_);
  // The depth is squared for the bonus: 12 x 12 = 144, and further down 64 for each of the two
  // cut-offs by d4.
  AddHistoryBonus(b, 3, 12, side_, e4);
  EXPECT_EQ(shared->history[side_][e4 & 0xfff], 144u);
  EXPECT_EQ(b->killers[3][0], e4);
  AddHistoryBonus(b, 3, 8, side_, d4);
  EXPECT_EQ(b->killers[3][0], d4);
  EXPECT_EQ(b->killers[3][1], e4);
  AddHistoryBonus(b, 3, 8, side_, d4);  // the newest killer again: no shift
  EXPECT_EQ(b->killers[3][0], d4);
  EXPECT_EQ(b->killers[3][1], e4);
  EXPECT_EQ(shared->history[side_][d4 & 0xfff], 128u);
}

TEST_F(HistoryTest, CaptureCutOffChangesNothing) {
  SearchBlock* b = Root();
  Move quiet = MoveOf("e4", 3, side_);
  b->killers[3][0] = quiet;
  // Packed by hand and never played; what counts is that it carries a captured piece. Were it
  // treated as quiet, depth 20 would add 400 and push e4 out of the first killer slot.
  Move capture = PackMove(12, 51, kPawn, kPawn);
  AddHistoryBonus(b, 3, 20, side_, capture);
  EXPECT_EQ(shared->history[side_][capture & 0xfff], 0u);
  EXPECT_EQ(b->killers[3][0], quiet);
  EXPECT_EQ(b->killers[3][1], 0u);
}

TEST_F(HistoryTest, CountersAreHalvedWhenOnePassesTheLimit) {
  SearchBlock* b = Root();
  Move e4 = MoveOf("e4", 3, side_);
  // 0x7f00 plus 16 x 16 is 0x8000, one above the limit, and half of that is 0x4000. Halving covers
  // both sides and rounds down, so 11 becomes 5.
  shared->history[side_][e4 & 0xfff] = 0x7f00;
  shared->history[!side_][5] = 11;
  AddHistoryBonus(b, 3, 16, side_, e4);
  EXPECT_EQ(shared->history[side_][e4 & 0xfff], 0x4000u);
  EXPECT_EQ(shared->history[!side_][5], 5u);
}

TEST_F(HistoryTest, RatiosCountSuccessesAndTries) {
  SearchBlock* b = Root();
  Move tried1 = MoveOf("a3", 3, side_), tried2 = MoveOf("h3", 3, side_);
  Move success = MoveOf("e4", 3, side_);
  Move capture = PackMove(12, 51, kPawn, kPawn);
  // The last move of the list is the success and the ones before it are failed tries. Captures are
  // passed over wherever they stand.
  Move moves[] = {tried1, capture, tried2, success};
  UpdateHistoryRatios(b, side_, moves, 4);
  // A success adds 100 and a try adds 1. Tries start at 1, as the untouched capture shows, so a
  // move tried once stands at 2.
  EXPECT_EQ(shared->history_success[side_][success & 0xfff], 100u);
  EXPECT_EQ(shared->history_tried[side_][success & 0xfff], 2u);
  EXPECT_EQ(shared->history_tried[side_][tried1 & 0xfff], 2u);
  EXPECT_EQ(shared->history_success[side_][tried1 & 0xfff], 0u);
  EXPECT_EQ(shared->history_tried[side_][tried2 & 0xfff], 2u);
  EXPECT_EQ(shared->history_tried[side_][capture & 0xfff], 1u);
}

TEST_F(HistoryTest, RatioHalvingKeepsTriesAboveZeroAndIsTheMainThreadsJob) {
  SearchBlock* b = Root();
  Move e4 = MoveOf("e4", 3, side_);
  shared->history_tried[side_][e4 & 0xfff] = 0x7fff;
  shared->history_success[side_][e4 & 0xfff] = 3000;
  shared->history_tried[!side_][7] = 1;
  b->thread_id = 1;  // a helper thread never halves
  UpdateHistoryRatios(b, side_, &e4, 1);
  // The try takes the counter past 0x7fff to 0x8000, and it stays there until the main thread
  // updates.
  EXPECT_EQ(shared->history_tried[side_][e4 & 0xfff], 0x8000u);
  b->thread_id = 0;
  UpdateHistoryRatios(b, side_, &e4, 1);
  // Tries become half plus one, here 0x4001, so a counter of 1 stays 1 and never reaches 0. The
  // successes are 3000 plus two times 100, halved to 1600.
  EXPECT_EQ(shared->history_tried[side_][e4 & 0xfff], 0x8001u / 2 + 1);
  EXPECT_EQ(shared->history_success[side_][e4 & 0xfff], 3200u / 2);
  EXPECT_EQ(shared->history_tried[!side_][7], 1u);
}

TEST_F(HistoryTest, ASearchLearnsFromItsCutOffs) {
  ResetSearchTables();
  int side = SetUpRoot("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  // Four iterations are enough for quiet moves to cause cut-offs. The sum below cannot overflow:
  // 8192 counters of at most 32767 stay under 2^28.
  RunFixedDepth(side, 4);
  uint32_t total = 0;
  for (int s = 0; s < 2; s++)
    for (int i = 0; i < 4096; i++) total += shared->history[s][i];
  EXPECT_GT(total, 0u);
  // Ply 2 is the first reply to a root move. Its killer must be quiet, because a capture that cuts
  // off is not recorded.
  Move killer = Root()->killers[2][0];
  EXPECT_NE(killer, 0u);
  EXPECT_TRUE(IsQuietMove(killer));
}

}  // namespace
