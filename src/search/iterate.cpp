// The iterative deepening driver: book, root move list, time limits, then
// one root search per iteration with an aspiration window that widens when
// the value falls outside it; statistics at the end.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/game.h"
#include "core/records.h"
#include "evaluation/evaluation.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/book_probe.h"
#include "search/learned_positions.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/threads.h"
#include "tablebases/settings.h"
#include "tablebases/tablebases.h"

namespace {

// Drives one whole search from the root and returns the score of the last iteration that ended
// inside its window. Data passes between iterations through the shared state: root_alpha,
// root_beta and root_value hold the window, while root_moves collects nodes and fail flags that
// decide the next order. The line in pv[0] is written back into the transposition table before an
// iteration starts, so a finished depth guides the next one. The helpers set how often the clock
// is read, open a failed window and test moves for legality at a spare ply. The tables must be
// aged and the root list filled before the loop runs.
constexpr int kLastIteration = 60;

// WidenRootWindow makes the next flag of a group by shifting its first one, so the three flags of
// each group have to be adjacent bits covered by these masks.
constexpr int kFailLowBits = kRootFailLow1 | kRootFailLow2 | kRootFailLow3;
constexpr int kFailHighBits = kRootFailHigh1 | kRootFailHigh2 | kRootFailHigh3;

int Elapsed(unsigned int now) {
  // The difference is taken in unsigned arithmetic, so it stays right when the centisecond clock
  // wraps past zero.
  return static_cast<int>(now - shared->search_clock_start);
}

int ClampWindow(int value) {
  return std::clamp(value, -kInfinity, kInfinity);
}

int CountBitsSet(int bits) {
  return __builtin_popcount(static_cast<unsigned>(bits));
}

// Whether a tablebase result at the root can be trusted to end the search:
// two pawns on adjacent files may be able to capture en passant, which the
// tables do not know about.
int TablebaseTrust(SearchBlock* block) {
  const Position& p = block->pos;
  // En passant needs a pawn on both sides; without one the table result can stand.
  if (!p.w_pawn || !p.b_pawn) return 1;
  const int white = FindFirstSquare(p.w_pawn);
  const int black = FindFirstSquare(p.b_pawn);
  if (std::abs(FileOf(white) - FileOf(black)) != 1) return 1;
  const int white_rank = RankOf(white), black_rank = RankOf(black);
  // Ranks count from 0. A white pawn still at home, say on e2, with a black one on d4 could step
  // to e4 and be taken on e3, so the result is not trusted.
  if (white_rank == 1 && black_rank >= 3) return 0;
  // The mirrored case: a black pawn on d7 and a white one on e5 or further back can still lead to
  // an en passant capture.
  if (white_rank != 1 && black_rank == 6 && white_rank <= 4) return 0;
  return block->ply_state[1].enpassant ? 0 : 1;
}

// Time text of the statistics: seconds below one minute, else minutes:seconds.
const char* StatisticsTime(int centiseconds, char* buffer, size_t size) {
  // 5999 gives "59.99", while 7550 gives "1:15", the hundredths being dropped.
  if (centiseconds < 6000)
    std::snprintf(buffer, size, "%.2f", centiseconds / 100.0);
  else
    std::snprintf(buffer, size, "%u:%02u", static_cast<unsigned>(centiseconds) / 6000,
                  (static_cast<unsigned>(centiseconds) / 100) % 60);
  return buffer;
}

void PrintStatistics(SearchBlock* tree) {
  SharedState* s = shared;
  char time_text[32], elapsed_text[32], count[32];
  StatisticsTime(Elapsed(s->search_clock_now), time_text, sizeof time_text);
  StatisticsTime(s->stats_elapsed, elapsed_text, sizeof elapsed_text);
  // A pawn value of 0 (set through the term table) must not divide.
  const int pawn = pawn_value > 0 ? pawn_value : 100;
  PrintMasked(kStatsClass, "              time=%s  mat=%d", time_text,
              tree->pos.material_evaluation / pawn);
  PrintMasked(kStatsClass, "  n=%" PRIu64, tree->nodes_searched);
  // The product is taken in 64 bits because a count above about 21 million times 100 overflows an
  // int; the divisor is held at 1 or more.
  PrintMasked(kStatsClass, "  fh=%u%%",
              static_cast<unsigned>(static_cast<int64_t>(tree->fail_high_firsts) * 100 /
                                    std::max(1, tree->fail_highs)));
  PrintMasked(kStatsClass, "  nps=%s\n", FormatCountCompact(s->nps_last));
  PrintMasked(kExtStatsClass, "              ext-> check=%s ",
              FormatCountCompact(tree->check_extensions_done));
  PrintMasked(kExtStatsClass, "1rep=%s ", FormatCountCompact(tree->one_reply_extensions_done));
  PrintMasked(kExtStatsClass, "mate=%s ", FormatCountCompact(tree->mate_extensions_done));
  PrintMasked(kExtStatsClass, "reductions=%s", FormatCountCompact(tree->reduction_candidates));
  PrintMasked(kExtStatsClass, "/%s\n", FormatCountCompact(tree->reductions_done));
  PrintMasked(kExtStatsClass, "              predicted=%d  evals=%s  50move=%d", game.predicted,
              FormatCountCompact(tree->evaluations), tree->ply_state[0].rule_50);
  // The first count is copied out before the next one is formatted, so the line does not depend on
  // how long FormatCountCompact keeps an earlier result.
  std::snprintf(count, sizeof count, "%s", FormatCountCompact(tree->egtb_probes));
  PrintMasked(kExtStatsClass, "  EGTBprobes=%s  hits=%s\n", count,
              FormatCountCompact(tree->egtb_hits));
  PrintMasked(kExtStatsClass, "              SMP->  splits=%d  aborts=%d  data=%d/%d  ", s->splits,
              s->split_aborts, s->max_blocks_used, kMaxThreads * kBlocksPerThread);
  PrintMasked(kExtStatsClass, "elap=%s\n", elapsed_text);
}

// Installs the line of record 0 into the transposition table so that the
// next iteration searches it first.
void InstallPrincipalVariation(SearchBlock* tree, int wtm) {
  int side = wtm;
  // Counts the moves really made; a break at ply i leaves it at i - 1, so the loop below takes
  // back exactly those.
  int made = 0;
  const int length = std::min<int>(tree->pv[0].pathl, kMaxPly);
  for (int i = 1; i <= length; i++) {
    // StorePvMoveInHash reads its move from pv[ply].path[ply], so the line is copied down one
    // record per ply before it is stored.
    tree->pv[i] = tree->pv[i - 1];
    const Move move = tree->pv[i].path[i];
    // The line may come from an earlier search, so a move is tested in the current position before
    // it is made; the first misfit ends the installation.
    if (!IsMoveLegal(tree, i, side, move)) {
      PrintMasked(kAlwaysShown, "ERROR, not installing bogus move at ply=%d\n", i);
      PrintMasked(kAlwaysShown, "not installing from=%d  to=%d  piece=%d\n", MoveFrom(move),
                  MoveTo(move), MovePiece(move));
      break;
    }
    // Must precede ApplyMove: the table key is taken from the position in which the move is
    // played.
    StorePvMoveInHash(tree, i, side);
    ApplyMove(tree, i, move, side);
    side = !side;
    made = i;
  }
  for (int i = made; i >= 1; i--) {
    // The side is flipped before the retraction because it stands at the player after the last
    // move. After three moves begun by White it is Black, and the flip gives White, who made move
    // 3.
    side = !side;
    RetractMove(tree, i, tree->pv[i].path[i], side);
  }
}

// Sorts root moves 1.. by the nodes they took, most first; equal counts keep
// their order and entry 0 stays first.
void SortRootMovesByNodes() {
  SharedState* s = shared;
  for (int i = 2; i < s->root_move_count; i++) {
    RootMove entry = s->root_moves[i];
    int j = i;
    while (j > 1 && s->root_moves[j - 1].nodes < entry.nodes) {
      s->root_moves[j] = s->root_moves[j - 1];
      j--;
    }
    s->root_moves[j] = entry;
  }
}

void ShowRootNodeCounts(SearchBlock* tree, int wtm) {
  SharedState* s = shared;
  PrintMasked(kGeneralClass, "       move       nodes      hi/low\n");
  uint64_t total = 0;
  for (int i = 0; i < s->root_move_count; i++) {
    const RootMove& entry = s->root_moves[i];
    PrintMasked(kGeneralClass, " %10s  %10" PRIu64 "       %d   %d\n",
                FormatMoveText(tree, entry.move, 1, wtm), entry.nodes,
                (entry.status & kFailHighBits) ? 1 : 0, (entry.status & kFailLowBits) ? 1 : 0);
    total += entry.nodes;
  }
  PrintMasked(kNodesClass, "      total  %10" PRIu64 "\n", total);
}

int IsSolution(Move move) {
  // Bounded by the array, so a larger solution_count cannot read past its end.
  const int count = std::min(solution_count, static_cast<int>(std::size(solution_moves)));
  for (int i = 0; i < count; i++)
    if (solution_moves[i] == move) return 1;
  return 0;
}

// Speed from a node count and centiseconds, kept inside an int.
int32_t Speed(uint64_t nodes, int elapsed) {
  // The caller must pass a positive time; both calls here require more than 10. For example,
  // 3,000,000 nodes in 200 centiseconds give 1,500,000 per second.
  const uint64_t nps = nodes * 100 / static_cast<uint64_t>(elapsed);
  return static_cast<int32_t>(std::min<uint64_t>(nps, INT32_MAX));
}

}  // namespace

// Gives the number of nodes to search between two looks at the clock, from the speed of one
// thread. At 1,000,000 nodes per second on 4 threads this is 250,000, and a limit of 80
// centiseconds divides it by 20 to 12,500. The lower bound of 50,000 applies before the division,
// so outside analysis the result never falls below 500.
int ComputeCheckInterval(int nps, int threads, int time_limit, int analysis) {
  int n = nps / std::max(1, threads);
  if (analysis) return std::max(1, std::min(n, 50000));
  n = std::clamp(n, 50000, 3000000);
  if (time_limit <= 50)
    n /= 100;
  else if (time_limit <= 100)
    n /= 20;
  else if (time_limit <= 300)
    n /= 10;
  return n;
}

// Shortens the interval when a fixed time is set; a time of 0 or less means none and leaves it
// alone. With 1,000,000 nodes per second, 2 threads and 100 centiseconds, the share is 500,000 *
// 100 / 2000 = 25,000 nodes, or 0.05 seconds. The result is at least 1, so a countdown armed with
// it never starts at 0.
int LimitCheckIntervalToFixedTime(int interval, int nps, int threads, int search_time) {
  if (search_time <= 0) return interval;
  // Nodes one thread searches in a twentieth of the fixed time.
  const int64_t share =
      static_cast<int64_t>(nps / std::max(1, threads)) * static_cast<int64_t>(search_time) / 2000;
  return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(interval, share)));
}

// Opens the window after a failed root search and returns 1 for a fail high, -1 for a fail low and
// 0 when the value is accepted. DeepenSearch searches the same depth again until it gets 0. The
// flags on the first root move count the failures of this iteration: from a beta of 40, successive
// fail highs give 140, then 340, then infinity.
int WidenRootWindow(int value) {
  SharedState* s = shared;
  RootMove& best = s->root_moves[0];
  if (value >= s->root_beta) {
    // Counted before the new flag is added, so 0 means that this is the first fail high and the
    // smallest step is taken.
    const int highs = CountBitsSet(best.status & kFailHighBits);
    if (highs < 3) best.status |= static_cast<uint8_t>(kRootFailHigh1 << highs);
    const int lows = CountBitsSet(best.status & kFailLowBits);
    // After a fail low alpha is already at the bottom: it stays inside the
    // widest window.
    if (lows == 1)
      s->root_alpha = ClampWindow(s->root_alpha - 100);
    else if (lows == 2)
      s->root_alpha = ClampWindow(s->root_alpha - 200);
    else if (lows >= 3)
      s->root_alpha = -kInfinity;
    // The repeated search starts again from the bottom of the window, not from the value that
    // failed.
    s->root_value = s->root_alpha;
    if (highs == 0)
      s->root_beta = ClampWindow(s->root_beta + 100);
    else if (highs == 1)
      s->root_beta = ClampWindow(s->root_beta + 200);
    else
      s->root_beta = kInfinity;
    best.status &= static_cast<uint8_t>(~kRootPicked);
    best.nodes = 0;
    return 1;
  }
  // A low value after a fail high is accepted as it is; otherwise the search could swing between
  // the two bounds without ending.
  if (value <= s->root_alpha && !(best.status & kFailHighBits)) {
    const int lows = CountBitsSet(best.status & kFailLowBits);
    if (lows < 3) best.status |= static_cast<uint8_t>(kRootFailLow1 << lows);
    best.status &= static_cast<uint8_t>(~kRootPicked);
    best.nodes = 0;
    s->easy_move = 0;
    // A fail low drops alpha to the bottom in one step and leaves beta where it was.
    s->root_alpha = s->root_value = -kInfinity;
    return -1;
  }
  return 0;
}

// Tells whether a move can be played here by generating the side's moves, finding the identical
// word, making it and testing that the own king is not attacked. A zero move is refused, and the
// position is restored before returning.
int IsMoveLegal(SearchBlock* block, int ply, int wtm, Move move) {
  if (!move) return 0;
  // The work is done at ply 65 with a copy of the node's state, so the state records of the line
  // being walked are not disturbed.
  block->ply_state[65] = block->ply_state[ply];
  Move list[256];
  Move* end = GenerateCaptureMoves(block, 65, wtm, list);
  end = GenerateQuietMoves(block, 65, wtm, end);
  for (Move* m = list; m < end; m++) {
    // The whole word must agree, so a move with the right squares but another moving piece or
    // captured man does not match.
    if (*m != move) continue;
    ApplyMove(block, 65, move, wtm);
    const int legal = !IsSquareAttacked(block, KingSquare(block->pos, wtm), !wtm);
    RetractMove(block, 65, move, wtm);
    if (legal) return 1;
  }
  return 0;
}

void SetTrojanCheckAndClearHash(SearchBlock* block) {
  // The flag of the previous call, 0 at first; comparing with it ages the tables only when the
  // pattern appears or disappears.
  static int previous_flag;
  const Position& p = block->pos;
  const int8_t* board = p.board;
  auto minor = [&](int square, int sign) {
    return board[square] == sign * kKnight || board[square] == sign * kBishop;
  };
  int flag = 0;
  // Black attacks a king castled behind h3 or a3 with a minor piece on g4 or
  // b4.
  if (p.b_queen && p.b_rook) {
    // King on g1 or h1, black pawn on h5 behind the minor piece: taking on g4 lets h5xg4 open the
    // h-file for the queen and rook.
    if ((p.white_king == 6 || p.white_king == 7) && minor(30, -1) && board[23] == kPawn &&
        board[39] == -kPawn)
      flag = 1;
    if ((p.white_king == 0 || p.white_king == 1) && minor(25, -1) && board[16] == kPawn &&
        board[32] == -kPawn)
      flag = 1;
  }
  // The same patterns for White, each square mirrored by rank: g4 (30) becomes g5 (38), h3 (23)
  // becomes h6 (47).
  if (p.w_queen && p.w_rook) {
    if ((p.black_king == 62 || p.black_king == 63) && minor(38, 1) && board[47] == -kPawn &&
        board[31] == kPawn)
      flag = 1;
    if ((p.black_king == 56 || p.black_king == 57) && minor(33, 1) && board[40] == -kPawn &&
        board[24] == kPawn)
      flag = 1;
  }
  shared->trojan_check = flag;
  if (flag != previous_flag) {
    if (flag) PrintMasked(kGeneralClass, "              trojan check enabled\n");
    PrintMasked(kGeneralClass, "              clearing hash tables\n");
    // Ageing removes the values and bounds of the entries but keeps their moves. Learned positions
    // are loaded afterwards, since the ageing would strip them too.
    AgeHashEntries(1);
    PreloadLearnedPositions();
  }
  // The table key is made from the position key and the side to move without the 50-move count, so
  // old scores could hide an approaching draw. The pawn table is kept.
  if (block->ply_state[0].rule_50 > 80) {
    AgeHashEntries(0);
    PrintMasked(kGeneralClass, "              clearing hash tables (50 moves fix)\n");
  }
  previous_flag = flag;
}

// Searches for the side wtm and leaves the chosen line in pv[0]. A non-zero root_list_given means
// that the root moves are already in place and are not prepared again. Each return path clears the
// restricted root move, so a restriction lasts for one search, and records the end time.
int DeepenSearch(int wtm, int kind, int root_list_given) {
  SharedState* s = shared;
  SearchBlock* tree = RootBlock();
  if (s->nps_average == 0) s->nps_average = s->max_threads * 150000;
  // A draw is worth draw_score to the side to move at the root and the opposite to the other side.
  s->draw_value[wtm] = draw_score;
  s->draw_value[!wtm] = -draw_score;

  s->time_abort = 0;
  s->abort_search = 0;
  game.book_move = 0;
  unsigned int now = GetTimeCentiseconds();
  s->search_start_time = s->search_clock_start = s->stats_clock_start = now;
  s->root_wtm = wtm;
  tree->curmv[0] = 0;
  SetTrojanCheckAndClearHash(tree);
  s->report_depth = 0;
  tree->nodes_searched = 0;
  tree->fail_highs = tree->fail_high_firsts = 0;
  s->splits = s->split_aborts = s->max_blocks_used = 0;
  // Taken now, while the board holds the root position; the loop uses it to decide whether a
  // tablebase hit may end the search.
  const int trust = TablebaseTrust(tree);
  int solved_count = 0;

  if (!s->book_search && Book(tree, wtm, root_list_given)) {
    game.book_move = 1;
    s->last_root_value = s->root_value = 0;
    tree->pv[0] = tree->pv[1];
    if (modes.analyze_mode) PostSearchReport(4, wtm, 0, 0, 0, 0, 0, s->report_text);
    limits.restricted_root_move = 0;
    s->search_end_time = GetTimeCentiseconds();
    return s->last_root_value;
  }
  // The flag was cleared above, so if it is set now the search was told to stop during the steps
  // since; the score of the earlier search is returned.
  if (s->abort_search) {
    limits.restricted_root_move = 0;
    s->search_end_time = GetTimeCentiseconds();
    return s->last_root_value;
  }
  if (!root_list_given) PrepareRootMoves(wtm);

  // At a drawn root in swindle mode the limit becomes 0, which also disables the tablebase exit at
  // the end of an iteration.
  tablebase_limit =
      (root_is_tablebase_draw && !s->puzzling && swindle_mode) ? 0 : tablebase_piece_limit;
  if (tablebase_piece_limit != 0 && tablebase_limit == 0)
    PrintMasked(kGeneralClass, "Drawn at root, trying for swindle.\n");

  s->next_progress_time = 1500;
  // Ages run from 1 to 7 and then return to 1, fitting the three age bits. Age 0 is skipped
  // because StoreHashEntry protects such entries like current ones.
  s->transposition_age = s->transposition_age >= 7 ? 1 : s->transposition_age + 1;
  now = GetTimeCentiseconds();
  s->search_start_time = s->search_clock_start = s->stats_clock_start = now;
  // With a fixed time per move the interval left by an earlier search is
  // bounded by the last measured speed before it arms the first countdown.
  if (!modes.analyze_mode && s->search_time > 0)
    s->nodes_between_checks = LimitCheckIntervalToFixedTime(s->nodes_between_checks, s->nps_last,
                                                            s->max_threads, s->search_time);
  s->check_countdown = s->nodes_between_checks;
  tree->evaluations = tree->egtb_probes = tree->egtb_hits = 0;
  tree->check_extensions_done = tree->one_reply_extensions_done = tree->mate_extensions_done = 0;
  tree->reduction_candidates = tree->reductions_done = 0;

  // With no move to play the result is mate if the king is attacked and a draw if not; the
  // deepening loop is never entered.
  if (s->root_move_count == 0) {
    s->search_end_time = GetTimeCentiseconds();
    tree->pv[0].pathl = 0;
    tree->pv[0].path_depth = 0;
    s->root_value = IsSquareAttacked(tree, KingSquare(tree->pos, wtm), !wtm) ? kMatedAtRoot
                                                                             : s->draw_value[wtm];
    PrintMasked(kHeaderClass, "              depth   time  score   variation\n");
    PrintMasked(kHeaderClass, "                                    (no moves)\n");
    tree->nodes_searched = 1;
    if (!s->puzzling) s->last_root_value = s->root_value;
    limits.restricted_root_move = 0;
    return s->root_value;
  }

  AllocateSearchTime(kind);
  // A line from a deep earlier search resumes after its depth, but never
  // beyond the depth limit or the last iteration.
  int first = game.last_pv.path_depth > 1 ? game.last_pv.path_depth + 1 : 1;
  if (limits.search_depth_limit > 0) first = std::min(first, limits.search_depth_limit);
  first = std::min(first, kLastIteration);
  PrintMasked(kHeaderClass, "              depth   time  score   variation (%d)\n", first);
  s->time_abort = 0;
  s->abort_search = 0;
  now = GetTimeCentiseconds();
  // The clock starts afresh, so the book and the preparation above do not count against the time
  // limit tested in the loop.
  s->search_start_time = s->search_clock_start = s->stats_clock_start = now;
  tree->pv[0] = game.last_pv;
  if (first == 1) {
    s->root_alpha = s->root_value = -kInfinity;
    s->root_beta = kInfinity;
  } else {
    // Resuming at a later depth, the window is 40 either side of the earlier value: 25 gives -15
    // to 65.
    s->root_alpha = s->root_value = ClampWindow(game.last_value - 40);
    s->root_beta = ClampWindow(game.last_value + 40);
  }

  if (s->idle_threads + 1 < s->max_threads) {
    // Helpers sent away ("new", or "mt" with one thread) start anew.
    for (int t = 1; t < kMaxThreads; t++)
      if (s->thread_work[t] == kThreadLeave && s->helpers_started >= t) s->helpers_started = t - 1;
    for (int t = s->helpers_started + 1; t < s->max_threads && t < kMaxThreads; t++) {
      PrintMasked(kGeneralClass, "starting thread %d\n", t);
      // Emptied before the thread starts, so that it does not find the old order to leave.
      s->thread_work[t] = nullptr;
      StartHelperThread(t);
      s->helpers_started++;
    }
  }
  WaitForHelperThreads();
  s->noise_passed = 0;

  for (s->iteration_depth = first; s->iteration_depth <= kLastIteration; s->iteration_depth++) {
    InstallPrincipalVariation(tree, wtm);
    if (trace_depth) {
      std::printf("==================================\n");
      std::printf("=      search iteration %2d       =\n", s->iteration_depth);
      std::printf("==================================\n");
    }
    // Before the first iteration no nodes have been counted, so the interval armed above stays in
    // force.
    if (tree->nodes_searched) {
      s->nodes_between_checks =
          ComputeCheckInterval(s->nps_last, s->max_threads, s->time_limit, modes.analyze_mode);
      // A fixed time per move is a hard limit: check at least about twenty
      // times within it, and do not let a longer countdown that is still
      // running delay the next check.
      if (!modes.analyze_mode && s->search_time > 0) {
        s->nodes_between_checks = LimitCheckIntervalToFixedTime(
            s->nodes_between_checks, s->nps_last, s->max_threads, s->search_time);
        s->check_countdown = std::min(s->check_countdown, s->nodes_between_checks);
      }
    }

    int v;
    while (true) {
      s->thread_work[0] = tree;
      // The depth argument grows by 4 per iteration: 6 for the first, 42 for the tenth.
      v = SearchAtRoot(tree, s->root_alpha, s->root_beta, wtm, 4 * s->iteration_depth + 2);
      s->noise_passed = tree->nodes_searched > static_cast<uint64_t>(s->noise_level) ? 1 : 0;
      // An interrupted search has no finished value, so it must not move the window.
      if (s->abort_search || s->time_abort) break;
      const int failed = WidenRootWindow(v);
      if (failed == 0) break;
      if (s->noise_passed) {
        if (failed > 0)
          ShowFailHigh(tree, wtm);
        else
          ShowFailLow(tree, wtm);
      }
    }

    // Only a value strictly between the bounds is a real score; otherwise the last good one is
    // kept for the return.
    if (s->root_alpha < s->root_value && s->root_value < s->root_beta)
      s->last_root_value = s->root_value;

    // With avoid_solutions set the test is reversed: any first move outside the list counts as
    // solved. The counter needs an unbroken run, so one miss sets it back to 0.
    int solved = avoid_solutions;
    if (solution_count > 0 && IsSolution(tree->pv[0].path[1])) solved = avoid_solutions ? 0 : 1;
    solved_count = solved ? solved_count + 1 : 0;

    s->search_clock_now = GetTimeCentiseconds();
    // The order matters: the sort, the marking of alternatives and the display all read the node
    // counts, which are cleared only afterwards.
    SortRootMovesByNodes();
    for (int i = 0; i < s->root_move_count; i++) s->root_moves[i].status = 0;
    const uint64_t best_nodes = s->root_moves[0].nodes;
    if (best_nodes > 1000)
      for (int i = 0; i < s->root_move_count && i < 16; i++)
        if (s->root_moves[i].nodes * 3 > best_nodes) s->root_moves[i].status |= kRootAlternative;
    if (s->display_mask & kNodesClass) ShowRootNodeCounts(tree, wtm);
    for (int i = 0; i < s->root_move_count; i++) s->root_moves[i].nodes = 0;
    const int elapsed = Elapsed(s->search_clock_now);
    // Up to 10 centiseconds is too short to measure a speed, so 1,000,000 is assumed.
    s->nps_last = elapsed > 10 ? Speed(tree->nodes_searched, elapsed) : 1000000;

    const bool aborted = s->abort_search || s->time_abort;
    if (!aborted &&
        (v > kMateBound || (v != kMatedAtRoot && (s->noise_passed || solved_count >= exitcnt ||
                                                  tree->pv[0].path_end == 2))))
      ShowVariation(tree, 5, wtm, elapsed, v, &tree->pv[0]);

    s->root_alpha = s->root_value = ClampWindow(v - 40);
    s->root_beta = ClampWindow(v + 40);

    // A mate ends the search only when it is short enough for the depth reached and better than
    // the last mate value; otherwise a deeper iteration may find a quicker one.
    if (s->iteration_depth > 3 && v > kMateBound && v >= MateInPlies(s->iteration_depth + 1) &&
        v > game.last_mate_value)
      break;
    if (limits.search_depth_limit > 0 && s->iteration_depth >= limits.search_depth_limit) break;
    if (s->abort_search || s->time_abort) break;
    // Checked between iterations, so that no new depth is begun once the time is used up.
    if (s->thinking && Elapsed(GetTimeCentiseconds()) >= s->time_limit) break;
    if (solved_count >= exitcnt) break;
    if (s->iteration_depth > 3 && tree->pos.TotalPieces <= tablebase_piece_limit && trust &&
        tablebase_limit != 0 && tablebase_root_unconfirmed == 0) {
      int value;
      if (ProbeEndgameTablebase(tree, 1, wtm, &value)) break;
    }
    // A limit of 0 means none. The test follows a whole iteration, so the count may already be
    // past the limit here.
    if (limits.search_node_limit && tree->nodes_searched >= limits.search_node_limit) break;
  }

  // An iteration abandoned before its first root move finished leaves no
  // line: the best move known is then the first of the root list.
  PrincipalVariation& line = tree->pv[0];
  // The line may also be left over from an earlier search, so its first move must be in the root
  // list. The list cannot be empty here, as that case returned above.
  bool known = false;
  if (line.pathl >= 1)
    for (int i = 0; i < s->root_move_count; i++)
      if (s->root_moves[i].move == line.path[1]) known = true;
  if (!known) {
    line.path[1] = s->root_moves[0].move;
    line.pathl = 1;
    line.path_end = 0;
    line.path_depth = 0;
  }

  now = GetTimeCentiseconds();
  s->search_clock_now = now;
  s->stats_elapsed = static_cast<int>(now - s->stats_clock_start);
  if (s->stats_elapsed > 10) s->nps_last = Speed(tree->nodes_searched, s->stats_elapsed);
  // A running average of nine parts old to one part new: 1,000,000 and then 2,000,000 give
  // 1,100,000. Searches that probed tablebases are left out, since their speed is not typical.
  if (tree->egtb_probes == 0)
    s->nps_average =
        s->nps_average == 0
            ? s->nps_last
            : static_cast<int32_t>((9 * static_cast<int64_t>(s->nps_average) + s->nps_last) / 10);
  if (tree->evaluations == 0) tree->evaluations = 1;
  // Statistics appear after a normal end or a time stop, but not after another abort or while
  // puzzling.
  if ((!s->abort_search || s->time_abort) && !s->puzzling) {
    // Both counters are raised together, so a search without any fail high prints 100% instead of
    // 0%.
    tree->fail_highs++;
    tree->fail_high_firsts++;
    PrintStatistics(tree);
  }
  limits.restricted_root_move = 0;
  s->search_end_time = GetTimeCentiseconds();
  return s->last_root_value;
}
