// The node search: principal-variation alpha-beta with draw detection,
// transposition-table cut-offs, tablebase probes, the null move, internal
// iterative deepening, futility pruning, extensions and history-based
// reductions, and splitting among idle threads.
#include "search/search.h"

#include <cstdlib>

#include "evaluation/evaluation.h"
#include "position/init.h"
#include "position/position.h"
#include "search/input_poll.h"
#include "search/prefetch.h"
#include "search/settings.h"
#include "tablebases/tablebases.h"

namespace {

// A draw by the fifty-move rule or by repetition of the node's position.
inline bool IsDrawByRuleOrRepetition(SearchBlock* block, int ply) {
  int rule_50 = block->ply_state[ply].rule_50;
  if (rule_50 > 99) return true;
  int index = block->rep_index + ply - 1;
  // The list has room for every ply while the fifty-move rule holds; a
  // position beyond it is never recorded nor compared.
  if (index >= kRepetitionSize) return false;
  uint64_t key = block->pos.hash_key;
  uint64_t* list = block->repetition_list;
  list[index] = key;
  if (ply <= 3) {
    // Near the root the game's own history counts: two earlier occurrences.
    int count = 0;
    for (int i = index - 2; i >= 0; i -= 2)
      if (list[i] == key) count++;
    return count >= 2;
  }
  int stop = index - rule_50;
  if (stop < 0) stop = 0;
  for (int i = index - 2; i >= stop; i -= 2)
    if (list[i] == key) return true;
  return false;
}

// A pawn move after which no enemy pawn stands ahead of it on its own or an
// adjacent file.
inline bool MakesPassedPawn(const Position& pos, Move move, int wtm) {
  if (MovePiece(move) != kPawn) return false;
  int to = MoveTo(move);
  return wtm ? (span_above[to] & pos.b_pawn) == 0 : (span_below[to] & pos.w_pawn) == 0;
}

}  // namespace

void SavePrincipalVariation(SearchBlock* block, int ply, int end_kind) {
  PrincipalVariation& pv = block->pv[ply - 1];
  pv.path[ply - 1] = block->curmv[ply - 1];
  pv.pathl = static_cast<uint8_t>(ply - 1);
  pv.path_end = static_cast<uint8_t>(end_kind);
  pv.path_depth = static_cast<uint8_t>(shared->iteration_depth);
}

void BackUpPrincipalVariation(SearchBlock* block, int ply) {
  const PrincipalVariation& from = block->pv[ply];
  PrincipalVariation& to = block->pv[ply - 1];
  for (int i = ply; i <= from.pathl; i++) to.path[i] = from.path[i];
  to.pathl = from.pathl;
  to.path_end = from.path_end;
  to.path_depth = from.path_depth;
  to.path[ply - 1] = block->curmv[ply - 1];
}

namespace {

// The bodies of DecideExtensionOrReduction and SearchLaterMove, made part of
// the node search's own move loop, which calls them for every move.
[[gnu::always_inline]] inline int ExtensionOrReductionOf(SearchBlock* block, int wtm, int ply,
                                                         int depth, int mate_threat) {
  const Position& pos = block->pos;
  int extension = 0;
  if (mate_threat) {
    block->mate_extensions_done++;
    extension = mate_threat_extension;
  }
  if (IsSquareAttacked(block, KingSquare(pos, !wtm), wtm)) {
    block->in_check[ply + 1] = 1;
    block->check_extensions_done++;
    extension += check_extension;
  } else {
    block->in_check[ply + 1] = 0;
  }
  bool one_reply = false;
  if (block->in_check[ply] && block->last[ply + 1] - block->last[ply] == 1) {
    block->one_reply_extensions_done++;
    extension += one_reply_extension;
    one_reply = true;
  }
  if (extension != 0) {
    if (extension > 4) extension = 4;
    if (!one_reply) {
      // Taper the extensions deep in the tree.
      int d = shared->iteration_depth;
      if (ply > 2 * d) extension = ply > 4 * d ? 0 : extension * (4 * d - ply) / (2 * d);
    }
    return extension;
  }
  Move move = block->curmv[ply];
  if (block->phase[ply] == kPhaseRemaining && depth - reduce_amount - 4 >= reduce_min_depth &&
      !block->in_check[ply] && IsQuietMove(move)) {
    if (MakesPassedPawn(pos, move, wtm)) return 0;
    block->reduction_candidates++;
    int i = move & 0xfff;
    if (shared->history_success[wtm][i] / shared->history_tried[wtm][i] >
        static_cast<uint32_t>(reduce_history_limit))
      return 0;
    block->reductions_done++;
    return -reduce_amount;
  }
  return 0;
}

[[gnu::always_inline]] inline int SearchLaterMoveOf(SearchBlock* block, int alpha, int beta,
                                                    int wtm, int depth, int ply, int extension,
                                                    DeeperCheck rule) {
  const Position& pos = block->pos;
  int new_depth = depth + extension - 4;
  int research = extension - 4;  // depth change of the full-window re-search
  bool straight_to_quiescence = false;
  // Futility, away from mate scores and the root, for a move that neither
  // escapes nor gives check: far below alpha on material after the move, a
  // shallow search drops to quiescence and a deeper one loses a further ply.
  if (!block->in_check[ply] && !block->in_check[ply + 1] && std::abs(alpha) < kMateBound - 200 &&
      ply > 4) {
    // The material balance after the move, from the mover's view.
    const int own_value = wtm ? pos.material_evaluation : -pos.material_evaluation;
    const int bishop_margin = (bishop_value + 1) / 2;
    const int queen_margin = (queen_value + 1) / 2;
    if (depth < 12 && alpha >= bishop_margin + own_value) {
      straight_to_quiescence = true;
    } else if (depth >= 12 && depth < 20 && alpha >= queen_margin + own_value) {
      new_depth = depth + extension - 8;
      research = extension - 8;
    }
  }
  int value;
  if (straight_to_quiescence || new_depth < 4) {
    value = -SearchQuiescence(block, -alpha - 1, -alpha, !wtm, ply + 1);
  } else {
    value = -SearchNode(block, -alpha - 1, -alpha, !wtm, new_depth, ply + 1, 1);
    const bool check_deeper =
        rule == DeeperCheck::kAfterHistoryReduction ? extension < 0 : research < -4;
    if (value > alpha && check_deeper && !Abandoned(block))
      value = -SearchNode(block, -alpha - 1, -alpha, !wtm, depth - 4, ply + 1, 1);
  }
  if (Abandoned(block)) return value;
  if (value > alpha && value < beta) {
    if (research < -4) research = -4;
    if (depth + research < 4)
      value = -SearchQuiescence(block, -beta, -alpha, !wtm, ply + 1);
    else
      value = -SearchNode(block, -beta, -alpha, !wtm, depth + research, ply + 1, 1);
  }
  return value;
}

}  // namespace

int DecideExtensionOrReduction(SearchBlock* block, int wtm, int ply, int depth, int mate_threat) {
  return ExtensionOrReductionOf(block, wtm, ply, depth, mate_threat);
}

int SearchLaterMove(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply,
                    int extension, DeeperCheck rule) {
  return SearchLaterMoveOf(block, alpha, beta, wtm, depth, ply, extension, rule);
}

int SearchNode(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply, int do_null) {
  Position& pos = block->pos;
  int mate_threat = 0;

  block->nodes_searched++;
  if (block->thread_id == 0) {
    int countdown = shared->check_countdown - 1;
    if (countdown <= 0) {
      shared->check_countdown = shared->nodes_between_checks;
      if (IsInputPending()) HandleInputWhileSearching(ply);
      if (ShouldStopSearch(block, 0)) {
        shared->time_abort++;
        shared->abort_search = 1;
        return 0;
      }
      if (shared->abort_search) return 0;
    } else {
      shared->check_countdown = countdown;
    }
  }
  if (ply >= kMaxPly) return beta;

  // From this depth on the null move's child is a full node: its bucket can
  // load together with this node's own.
  if (do_null && depth >= 16 && !block->in_check[ply]) {
    const int enpassant = block->ply_state[ply].enpassant;
    PrefetchHashBucket(enpassant ? pos.hash_key ^ enpassant_keys[enpassant] : pos.hash_key, !wtm);
  }

  if (IsDrawByRuleOrRepetition(block, ply)) {
    int value = shared->draw_value[wtm];
    if (value < beta) SavePrincipalVariation(block, ply, 0);
    return value;
  }

  switch (ProbeHashTable(block, ply, depth, wtm, &alpha, beta, &mate_threat)) {
    case kHashExact:
      if (alpha < beta) SavePrincipalVariation(block, ply, 1);
      return alpha;
    case kHashTablebaseExact:
      if (alpha < beta) SavePrincipalVariation(block, ply, 2);
      return alpha;
    case kHashFailHigh:
      return beta;
    case kHashFailLow:
      return alpha;
    case kHashAvoidNull:
      do_null = 0;
      break;
    default:
      break;
  }
  // The hash move is searched first, after the null move: its child's
  // bucket can be on its way meanwhile.
  if (depth >= 8 && block->hash_move[ply])
    PrefetchHashBucket(KeyAfterMove(block, ply, block->hash_move[ply], wtm), !wtm);

  const PlyState& state = block->ply_state[ply];
  if (ply <= shared->iteration_depth && pos.TotalPieces <= tablebase_limit &&
      state.castle_white + state.castle_black == 0 &&
      (!IsQuietMove(block->curmv[ply - 1]) || ply < 3)) {
    block->egtb_probes++;
    int value;
    if (ProbeEndgameTablebase(block, ply, wtm, &value)) {
      block->egtb_hits++;
      if (std::abs(value) > kMateBound) {
        value = value > 0 ? value + 1 - ply : value + ply;
      } else if (value == 0) {
        // The side with more material scores the draw a little higher.
        value = shared->draw_value[wtm];
        if (pos.material_evaluation > 0) value += wtm ? 1 : -1;
        if (pos.material_evaluation < 0) value += wtm ? -1 : 1;
      }
      if (value < beta) SavePrincipalVariation(block, ply, 2);
      block->pv[ply].pathl = 0;
      StoreHashEntry(block, ply, kTablebaseDraft, wtm, kBoundExact, value, mate_threat);
      return value;
    }
  }

  block->in_check[ply + 1] = 0;
  const int entry_alpha = alpha;
  block->last[ply + 1] = block->last[ply];

  // Null move.
  int pieces = wtm ? pos.white_pieces : pos.black_pieces;
  if (do_null && !block->in_check[ply] && pieces != 0 && (pieces > 9 || depth < 28)) {
    block->curmv[ply] = 0;
    block->phase[ply] = kPhaseNoMove;
    int reduction = (depth > 24 && pieces > 9) ? null_reduction_max : null_reduction_min;
    if (reduction) {
      PlyState& next = block->ply_state[ply + 1];
      next = block->ply_state[ply];
      next.rule_50++;
      uint64_t saved_key = pos.hash_key;
      if (next.enpassant) {
        pos.hash_key ^= enpassant_keys[next.enpassant];
        next.enpassant = 0;
      }
      int value;
      if (depth - reduction < 4)
        value = -SearchQuiescence(block, -beta, -beta + 1, !wtm, ply + 1);
      else
        value = -SearchNode(block, -beta, -beta + 1, !wtm, depth - reduction, ply + 1, 0);
      pos.hash_key = saved_key;
      if (Abandoned(block)) return 0;
      if (value >= beta) {
        StoreHashEntry(block, ply, depth, wtm, kBoundLower, value, mate_threat);
        return value;
      }
      if (value == -MateInPlies(ply + 2)) mate_threat = 1;
    }
  }

  block->next_status[ply].phase = kPhaseHashMove;

  // Internal iterative deepening on the root window, to find a move to try first.
  bool root_window = (ply & 1) ? (alpha == shared->root_alpha && beta == shared->root_beta)
                               : (alpha == -shared->root_beta && beta == -shared->root_alpha);
  if (block->hash_move[ply] == 0 && do_null && depth >= 12 && root_window) {
    block->curmv[ply] = 0;
    // This node's own record: whatever it holds now belongs to another
    // position, so that only a line the internal search finds is taken.
    block->pv[ply].pathl = 0;
    int value = SearchNode(block, alpha, beta, wtm, depth - 8, ply, 1);
    if (Abandoned(block)) return 0;
    if (value > alpha) {
      if (value < beta) {
        if (block->pv[ply].pathl >= ply) block->hash_move[ply] = block->pv[ply].path[ply];
      } else {
        block->hash_move[ply] = block->curmv[ply];
      }
    } else {
      value = SearchNode(block, -kMateScore, beta, wtm, depth - 8, ply, 1);
      if (Abandoned(block)) return 0;
      if (value >= beta)
        block->hash_move[ply] = block->curmv[ply];
      else if (block->pv[ply].pathl >= ply)
        block->hash_move[ply] = block->pv[ply].path[ply];
    }
    block->last[ply + 1] = block->last[ply];
    block->next_status[ply].phase = kPhaseHashMove;
  }

  // The moves.
  Move searched[kMaxRootMoves];  // moves searched since alpha last rose
  int searched_count = 0;
  int moves_searched = 0;
  const bool in_check = block->in_check[ply];

  for (;;) {
    int phase =
        in_check ? SelectEvasionByPhase(block, ply, wtm) : SelectMoveByPhase(block, ply, wtm);
    block->phase[ply] = static_cast<uint8_t>(phase);
    if (phase == kPhaseNoMove) break;
    Move move = block->curmv[ply];
    if (depth >= 8) {
      // The child after the next move is searched once this one's subtree is
      // done: asking for its bucket now hides the load behind that subtree.
      Move next = in_check ? 0 : PeekNextMove(block, ply, wtm);
      if (next) PrefetchHashBucket(KeyAfterMove(block, ply, next, wtm), !wtm);
    }
    ApplyMove(block, ply, move, wtm);
    // Below two plies of depth the child is a full node only when extended;
    // otherwise it goes to quiescence, which does not probe the table.
    if (depth >= 8) PrefetchHashBucket(pos.hash_key, !wtm);
    __builtin_prefetch(PawnHashSlot(pos.pawn_hash_key));
    if (!in_check && KingAttackedAfterMove(block, move, wtm)) {
      block->nodes_searched++;
      RetractMove(block, ply, move, wtm);
    } else {
      if (searched_count < kMaxRootMoves) searched[searched_count++] = move;
      int extension = ExtensionOrReductionOf(block, wtm, ply, depth, mate_threat);
      if (depth < 8 && depth + extension >= 8) PrefetchHashBucket(pos.hash_key, !wtm);
      int value;
      if (moves_searched == 0) {
        int new_depth = depth + extension - 4;
        if (new_depth >= 4) {
          value = -SearchNode(block, -beta, -alpha, !wtm, new_depth, ply + 1, 1);
          if (value > alpha && extension < 0 && !Abandoned(block))
            value = -SearchNode(block, -beta, -alpha, !wtm, depth - 4, ply + 1, 1);
        } else {
          value = -SearchQuiescence(block, -beta, -alpha, !wtm, ply + 1);
        }
        // An abandoned subtree's value is worthless: leave before it is used.
        if (Abandoned(block)) {
          RetractMove(block, ply, move, wtm);
          return 0;
        }
      } else {
        value = SearchLaterMoveOf(block, alpha, beta, wtm, depth, ply, extension,
                                  DeeperCheck::kAfterHistoryReduction);
        if (Abandoned(block)) {
          RetractMove(block, ply, move, wtm);
          return 0;
        }
      }
      if (value > alpha) {
        UpdateHistoryRatios(block, wtm, searched, searched_count);
        alpha = value;
        if (value >= beta) {
          AddHistoryBonus(block, ply, depth, wtm, move);
          RetractMove(block, ply, move, wtm);
          StoreHashEntry(block, ply, depth, wtm, kBoundLower, value, mate_threat);
          block->fail_highs++;
          if (moves_searched == 0) block->fail_high_firsts++;
          return value;
        }
        searched_count = 0;
      }
      moves_searched++;
      RetractMove(block, ply, move, wtm);
    }

    // Hand the remaining moves to idle threads.
    if (shared->idle_threads && moves_searched > 0 && depth >= shared->smp_min_depth) {
      block->split_alpha = alpha;
      block->split_beta = beta;
      block->split_value = alpha;
      block->split_wtm = wtm;
      block->split_depth = depth;
      block->split_ply = ply;
      block->split_mate_threat = mate_threat;
      if (TrySplitNode(block)) {
        if (Abandoned(block)) return 0;
        if (block->thread_id == 0 && IsInputPending()) HandleInputWhileSearching(ply);
        int value = block->search_value;
        // The last move handed out is not the one that refuted the node:
        // the refutation comes back from the thread that found it.
        if (value >= beta && block->split_refutation) block->curmv[ply] = block->split_refutation;
        if (value > alpha) {
          UpdateHistoryRatios(block, wtm, &block->curmv[ply], 1);
          if (value >= beta) {
            AddHistoryBonus(block, ply, depth, wtm, block->curmv[ply]);
            StoreHashEntry(block, ply, depth, wtm, kBoundLower, value, mate_threat);
            block->fail_highs++;
            return value;
          }
          alpha = value;
          break;
        }
      }
    }
  }

  if (moves_searched == 0) {
    int value = IsSquareAttacked(block, KingSquare(pos, wtm), !wtm) ? ply - kMateScore
                                                                    : shared->draw_value[wtm];
    if (value >= alpha && value < beta) SavePrincipalVariation(block, ply, 0);
    return value;
  }
  if (alpha > entry_alpha) {
    BackUpPrincipalVariation(block, ply);
    if (block->pv[ply].pathl >= ply) {
      Move best = block->pv[ply].path[ply];
      if (IsQuietMove(best)) AddHistoryBonus(block, ply, depth, wtm, best);
    }
    StoreHashEntry(block, ply, depth, wtm, kBoundExact, alpha, mate_threat);
    return alpha;
  }
  StoreHashEntry(block, ply, depth, wtm, kBoundUpper, alpha, mate_threat);
  return alpha;
}
