// The root search of one iteration: hands out the root moves, searches them
// with a full window for the first and null windows for the rest, and keeps
// the best one at the front of the root move list.
#include <cstdio>

#include "core/game.h"
#include "core/records.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/input_poll.h"
#include "search/search.h"
#include "search/settings.h"

namespace {

int SideInCheck(SearchBlock* block, int side) {
  return IsSquareAttacked(block, KingSquare(block->pos, side), !side);
}

constexpr int kFailStageBits = kRootFailLow1 | kRootFailLow2 | kRootFailLow3 | kRootFailHigh1 |
                               kRootFailHigh2 | kRootFailHigh3;

}  // namespace

int PickRootMove(SearchBlock* block, SearchBlock* text_block, int wtm) {
  SharedState* s = shared;
  s->time_abort += ShouldStopSearch(block, 1);
  if (s->time_abort) return 0;
  if (!modes.annotating && !s->pondering && !s->book_search && s->root_move_count == 1 &&
      s->iteration_depth > 4) {
    s->abort_search = 1;
    return 0;
  }

  // The first move failed low: end the iteration so that the driver can
  // widen the window at once.
  int picked = 0;
  for (int i = 0; i < s->root_move_count; i++)
    if (LoadRootStatus(s->root_moves[i]) & kRootPicked) picked++;
  const uint8_t first = LoadRootStatus(s->root_moves[0]);
  if (picked == 1 && (first & kRootPicked) && s->root_value == s->root_alpha &&
      !(first & (kRootFailHigh1 | kRootFailHigh2 | kRootFailHigh3)))
    return 0;

  for (int i = 0; i < s->root_move_count; i++) {
    RootMove& entry = s->root_moves[i];
    if (LoadRootStatus(entry) & kRootPicked) continue;
    if (limits.restricted_root_move) {
      const int32_t restricted = static_cast<int32_t>(limits.restricted_root_move);
      const bool skip = restricted > 0 ? entry.move != static_cast<Move>(restricted)
                                       : entry.move == static_cast<Move>(-restricted);
      if (skip) {
        SetRootStatusBits(entry, kRootPicked);
        continue;
      }
    }
    block->curmv[1] = entry.move;
    block->root_move_index = i;
    SetRootStatusBits(entry, kRootPicked);

    if (RootBlock()->nodes_searched > static_cast<uint64_t>(s->noise_level) &&
        (s->display_mask & kMovesClass)) {
      Lock(s->output_lock);
      std::snprintf(text_block->remaining_moves_text, sizeof text_block->remaining_moves_text,
                    "%d/%d", i + 1, s->root_move_count);
      std::snprintf(text_block->root_move_text, sizeof text_block->root_move_text, "%s",
                    FormatMoveText(block, entry.move, 1, wtm));
      PrintRootProgressLine(text_block);
      Unlock(s->output_lock);
    }
    return kPhaseRootMove;
  }
  return kPhaseNoMove;
}

void PromoteBestRootMove(SearchBlock* block, int value, int beta) {
  SharedState* s = shared;
  if (s->noise_passed || block->nodes_searched > static_cast<uint64_t>(s->noise_level))
    s->noise_passed = 1;
  if (s->abort_search) return;
  s->report_depth = s->iteration_depth;

  const Move move = block->curmv[1];
  int index = -1;
  for (int i = 0; i < s->root_move_count; i++)
    if (s->root_moves[i].move == move) {
      index = i;
      break;
    }
  if (index > 0) {
    // The fail stages describe the current best move, so they stay with
    // entry 0 while the new best move moves to the front.
    // The entries move field by field: the status bytes are read meanwhile
    // by the time check, so they are stored atomically.
    const uint8_t stages = LoadRootStatus(s->root_moves[0]) & kFailStageBits;
    const RootMove promoted = {s->root_moves[index].nodes, s->root_moves[index].move,
                               LoadRootStatus(s->root_moves[index])};
    for (int i = index; i > 0; i--) {
      RootMove& entry = s->root_moves[i];
      const RootMove& before = s->root_moves[i - 1];
      entry.nodes = before.nodes;
      entry.move = before.move;
      StoreRootStatus(entry, LoadRootStatus(before));
    }
    ClearRootStatusBits(s->root_moves[1], kFailStageBits);
    s->root_moves[0].nodes = promoted.nodes;
    s->root_moves[0].move = promoted.move;
    StoreRootStatus(s->root_moves[0],
                    static_cast<uint8_t>((promoted.status & ~kFailStageBits) | stages));
    s->easy_move = 0;
  }

  s->search_clock_now = GetTimeCentiseconds();
  PrincipalVariation& line = block->pv[1];
  if (value < beta) {
    // The root move is still made in the block: show the line from the root.
    RetractMove(block, 1, move, s->root_wtm);
    ShowVariation(block, 6, s->root_wtm, s->search_clock_now - s->search_clock_start, value, &line);
    ApplyMove(block, 1, move, s->root_wtm);
  } else if (line.pathl < 1 || line.path[1] != move) {
    line.path[1] = move;
    line.pathl = 1;
    line.path_end = 0;
    line.path_depth = static_cast<uint8_t>(s->iteration_depth);
  }
  block->pv[0] = line;
  RootBlock()->pv[0] = line;
}

int CanSplitAtRoot() {
  SharedState* s = shared;
  int next = s->root_move_count;
  for (int i = 0; i < s->root_move_count; i++)
    if (!(LoadRootStatus(s->root_moves[i]) & kRootPicked)) {
      next = i;
      break;
    }
  if (next < s->root_move_count && (LoadRootStatus(s->root_moves[next]) & kRootAlternative))
    return 0;
  if (s->root_value >= s->last_root_value - 33) return 1;
  return next * 3 > s->root_move_count ? 1 : 0;
}

int SearchAtRoot(SearchBlock* block, int alpha, int beta, int wtm, int depth) {
  SharedState* s = shared;
  block->in_check[2] = 0;
  block->in_check[1] = static_cast<uint8_t>(SideInCheck(block, wtm));
  block->next_status[1].phase = kPhaseHashMove;
  block->phase[1] = static_cast<uint8_t>(PickRootMove(block, block, wtm));
  int searched = 0;

  while (block->phase[1] != kPhaseNoMove) {
    const Move move = block->curmv[1];
    ApplyMove(block, 1, move, wtm);
    const int extension = DecideExtensionOrReduction(block, wtm, 1, depth, 0);
    const uint64_t nodes_before = block->nodes_searched;
    const int next_depth = depth - 4 + extension;
    int v;
    if (searched == 0) {
      v = next_depth >= 4 ? -SearchNode(block, -beta, -alpha, !wtm, next_depth, 2, 1)
                          : -SearchQuiescence(block, -beta, -alpha, !wtm, 2);
      if (s->abort_search) {
        RetractMove(block, 1, move, wtm);
        return alpha;
      }
    } else {
      // At the root no move is reduced or shortened by futility, and only an
      // abort abandons the root block, so the node loop's rule is the root's.
      v = SearchLaterMove(block, alpha, beta, wtm, depth, 1, extension,
                          DeeperCheck::kAfterHistoryReduction);
      if (s->abort_search) {
        RetractMove(block, 1, move, wtm);
        return alpha;
      }
    }
    searched++;
    s->root_moves[block->root_move_index].nodes = block->nodes_searched - nodes_before;

    if (v > alpha) {
      PromoteBestRootMove(block, v, beta);
      s->root_value = alpha;
      if (v >= beta) {
        AddHistoryBonus(block, 1, depth, wtm, move);
        RetractMove(block, 1, move, wtm);
        return v;
      }
      alpha = v;
    }
    s->root_value = alpha;
    RetractMove(block, 1, move, wtm);

    if (s->smp_root_split == 1 && s->idle_threads != 0 && CanSplitAtRoot()) {
      block->split_ply = 1;
      block->split_alpha = alpha;
      block->split_value = alpha;
      block->split_beta = beta;
      block->split_wtm = wtm;
      block->split_depth = depth;
      block->split_mate_threat = 0;
      if (TrySplitNode(block)) {
        if (s->abort_search || block->stop) return 0;
        if (block->thread_id == 0 && IsInputPending()) HandleInputWhileSearching(1);
        v = block->search_value;
        if (v > alpha) {
          if (v >= beta) {
            if (block->split_refutation) block->curmv[1] = block->split_refutation;
            AddHistoryBonus(block, 1, depth, wtm, block->curmv[1]);
            block->fail_highs++;
            return v;
          }
          alpha = v;
          break;
        }
      }
    }
    block->phase[1] = static_cast<uint8_t>(PickRootMove(block, block, wtm));
  }

  if (s->abort_search || s->time_abort) return 0;

  if (searched == 0) {
    // No root move was searched (a restricted move that is not in the list):
    // the value is that of the position, with an empty line. The line is set
    // here rather than through PromoteBestRootMove, which would take back a
    // root move that was never made and copy a stale line of record 1.
    const int v = block->in_check[1] ? kMatedAtRoot : s->draw_value[wtm];
    if (alpha <= v && v < beta) {
      PrincipalVariation empty = {};
      empty.path_depth = static_cast<uint8_t>(s->iteration_depth);
      block->pv[0] = empty;
      block->pv[1] = empty;
      RootBlock()->pv[0] = empty;
      s->report_depth = s->iteration_depth;
    }
    return v;
  }

  const PrincipalVariation& line = block->pv[1];
  if (line.pathl >= 1 && IsQuietMove(line.path[1]))
    AddHistoryBonus(block, 1, depth, wtm, line.path[1]);
  return alpha;
}
