// Move selection in phases (hash move, good captures, killers, the quiet moves
// with the best history counters, then the rest) and the history counters and
// killer moves that rank the quiet moves.
#include <algorithm>

#include "position/position.h"
#include "search/search.h"

namespace {

constexpr int kHashMoveKey = -999999;

// Ordering key of a capture or evasion: gain when a cheaper man takes a
// dearer one, else the exchange value.
inline int OrderKey(SearchBlock* block, Move m, int wtm) {
  int mover = kOrderValue[MovePiece(m)];
  int victim = kOrderValue[MoveCaptured(m)];
  if (mover < victim) return victim - mover;
  return EvaluateExchange(block, MoveFrom(m), MoveTo(m), wtm);
}

// Increments of the history counters of each side made by this thread. A
// ranking of the quiet moves stays exact while the count it was made at holds.
thread_local uint64_t history_bumps[2];

// Ranks the non-zero moves of the list with a history counter above 0 by
// that counter, the first of equal counters first, and keeps the best
// kRankedMoves in ns.ranked (null where fewer have a counter). Each move gets
// a key of its counter above the complement of its index, so that the larger
// key is the one that ranks first; the largest keys are kept in order without
// branches, since which key beats which is hard to predict. A taken move is 0
// in the list: counter 0 (a move from a1 to a1) belongs to no move and stays
// 0, so its key never counts.
void RankHistoryMoves(SearchBlock* block, int ply, int wtm) {
  const uint32_t* history = shared->history[wtm];
  Move* const start = block->last[ply];
  const int count = static_cast<int>(block->last[ply + 1] - start);
  static_assert(kRankedMoves == 4, "the ranking keeps four keys");
  uint64_t top0 = 0, top1 = 0, top2 = 0, top3 = 0;
  // Puts the larger of kept and key in kept and the smaller in key; with a
  // mask, so that the compiler makes no branch of it either.
  auto order = [](uint64_t& kept, uint64_t& key) {
    const uint64_t swap = (kept ^ key) & (uint64_t(0) - (key > kept));
    kept ^= swap;
    key ^= swap;
  };
  for (int i = 0; i < count; i++) {
    uint64_t key =
        (static_cast<uint64_t>(history[start[i] & 0xfff]) << 32) | static_cast<uint32_t>(~i);
    order(top0, key);
    order(top1, key);
    order(top2, key);
    order(top3, key);
  }
  // One store per entry: the four are read back one at a time.
  auto ranked = [start](uint64_t key) -> Move* {
    constexpr uint64_t kCounted = uint64_t(1) << 32;  // the least key of a counter above 0
    return key >= kCounted ? start + ~static_cast<uint32_t>(key) : nullptr;
  };
  NextStatus& ns = block->next_status[ply];
  ns.ranked[0] = ranked(top0);
  ns.ranked[1] = ranked(top1);
  ns.ranked[2] = ranked(top2);
  ns.ranked[3] = ranked(top3);
  ns.ranked_next = 0;
  ns.ranked_counter = &history_bumps[wtm];
  ns.ranked_stamp = history_bumps[wtm];
}

// Takes the quiet move with the largest history counter above 0 (the first
// of equal counters) and zeroes it in the list; 0 when there is none. The
// ranking is made again only when this thread has changed the side's counters
// since it was made, when another thread made it (at a split point) or when
// it is used up. Counters that other threads change meanwhile count from the
// next ranking on, as if their changes had come a little later.
Move TakeBestHistoryMove(SearchBlock* block, int ply, int wtm) {
  NextStatus& ns = block->next_status[ply];
  if (ns.ranked_counter != &history_bumps[wtm] || ns.ranked_stamp != history_bumps[wtm] ||
      ns.ranked_next >= kRankedMoves)
    RankHistoryMoves(block, ply, wtm);
  Move* best = ns.ranked[ns.ranked_next];
  if (!best) return 0;
  ns.ranked_next++;
  Move move = *best;
  *best = 0;
  return move;
}

// The move TakeBestHistoryMove would take next while the counters stay as
// they are; 0 when not known.
Move NextBestHistoryMove(const SearchBlock* block, int ply, int wtm) {
  const NextStatus& ns = block->next_status[ply];
  if (ns.ranked_next >= kRankedMoves || ns.ranked_counter != &history_bumps[wtm] ||
      ns.ranked_stamp != history_bumps[wtm] || !ns.ranked[ns.ranked_next])
    return 0;
  return *ns.ranked[ns.ranked_next];
}

// A killer is tried when it differs from the hash move and fits the position.
inline bool KillerFits(SearchBlock* block, int ply, int wtm, Move k) {
  return k != 0 && k != block->hash_move[ply] && IsMovePseudoLegal(block, ply, wtm, k);
}

void HalveHistory() {
  for (int side = 0; side < 2; side++) {
    history_bumps[side]++;
    for (int i = 0; i < 4096; i++) shared->history[side][i] /= 2;
  }
}

// The remaining phase: everything left, in list order.
inline int TakeRemainingMove(SearchBlock* block, int ply) {
  NextStatus& ns = block->next_status[ply];
  Move* next = ns.next;
  Move* const end = block->last[ply + 1];
  while (next < end) {
    Move m = *next;
    *next++ = 0;
    if (m) {
      ns.next = next;
      block->curmv[ply] = m;
      return kPhaseRemaining;
    }
  }
  ns.next = next;
  return kPhaseNoMove;
}

// Every phase before the remaining one, kept out of line so that the most
// frequent call, the remaining phase, costs no more than its own loop.
[[gnu::noinline]] int SelectMoveInEarlierPhase(SearchBlock* block, int ply, int wtm) {
  NextStatus& ns = block->next_status[ply];
  switch (ns.phase) {
    case kPhaseHashMove:
      ns.phase = kPhaseGenerateCaptures;
      // A move from the table that does not fit this position (another
      // position with the same key, or a stale line) is not tried.
      if (block->hash_move[ply] && !IsMovePseudoLegal(block, ply, wtm, block->hash_move[ply]))
        block->hash_move[ply] = 0;
      if (block->hash_move[ply]) {
        block->curmv[ply] = block->hash_move[ply];
        return kPhaseHashMove;
      }
      [[fallthrough]];
    case kPhaseGenerateCaptures: {
      ns.phase = kPhaseGoodCaptures;
      Move* start = block->last[ply];
      Move* end = GenerateCaptureMoves(block, ply, wtm, start);
      block->last[ply + 1] = end;
      ns.remaining = 0;
      int count = static_cast<int>(end - start);
      for (int i = 0; i < count; i++) {
        Move m = start[i];
        if (m == block->hash_move[ply]) {
          block->sort_value[i] = kHashMoveKey;
          start[i] = 0;
          block->hash_move[ply] = 0;
          continue;
        }
        int key = OrderKey(block, m, wtm);
        block->sort_value[i] = key;
        if (key >= 0) ns.remaining++;
      }
      SortMovesByKey(start, block->sort_value, count);
      ns.next = start;
    }
      [[fallthrough]];
    case kPhaseGoodCaptures:
      if (ns.remaining > 0) {
        block->curmv[ply] = *ns.next;
        *ns.next++ = 0;
        if (--ns.remaining == 0) ns.phase = kPhaseKiller1;
        return kPhaseGoodCaptures;
      }
      ns.phase = kPhaseKiller1;
      [[fallthrough]];
    case kPhaseKiller1: {
      ns.phase = kPhaseKiller2;
      Move k = block->killers[ply][0];
      if (KillerFits(block, ply, wtm, k)) {
        block->curmv[ply] = k;
        return kPhaseKiller1;
      }
    }
      [[fallthrough]];
    case kPhaseKiller2: {
      ns.phase = kPhaseGenerateQuiet;
      Move k = block->killers[ply][1];
      if (k != block->killers[ply][0] && KillerFits(block, ply, wtm, k)) {
        block->curmv[ply] = k;
        return kPhaseKiller2;
      }
    }
      [[fallthrough]];
    case kPhaseGenerateQuiet: {
      Move* end = GenerateQuietMoves(block, ply, wtm, block->last[ply + 1]);
      block->last[ply + 1] = end;
      ns.remaining = 1;
      ns.phase = kPhaseHistory;
      Move hash = block->hash_move[ply];
      Move k0 = block->killers[ply][0], k1 = block->killers[ply][1];
      for (Move* m = block->last[ply]; m < end; m++)
        if (*m && (*m == hash || *m == k0 || *m == k1)) *m = 0;
      RankHistoryMoves(block, ply, wtm);
      Move best = TakeBestHistoryMove(block, ply, wtm);
      if (best) {
        block->curmv[ply] = best;
        return kPhaseFirstHistory;
      }
      ns.phase = kPhaseRemaining;
      ns.next = block->last[ply];
      break;
    }
    case kPhaseHistory: {
      Move best = TakeBestHistoryMove(block, ply, wtm);
      if (best) {
        block->curmv[ply] = best;
        if (++ns.remaining > 3) {
          ns.phase = kPhaseRemaining;
          ns.next = block->last[ply];
        }
        return kPhaseHistory;
      }
      ns.phase = kPhaseRemaining;
      ns.next = block->last[ply];
      break;
    }
    case kPhaseRemaining:
      break;
    default:
      PrintMasked(kAlwaysShown, "oops!  next_status.phase is bad! [normal %d]\n", ns.phase);
      return kPhaseNoMove;
  }
  return TakeRemainingMove(block, ply);
}

}  // namespace

int SelectMoveByPhase(SearchBlock* block, int ply, int wtm) {
  if (block->next_status[ply].phase == kPhaseRemaining) return TakeRemainingMove(block, ply);
  return SelectMoveInEarlierPhase(block, ply, wtm);
}

Move PeekNextMove(const SearchBlock* block, int ply, int wtm) {
  const NextStatus& ns = block->next_status[ply];
  switch (ns.phase) {
    case kPhaseHistory:
      // The counters may still change before the next call.
      return NextBestHistoryMove(block, ply, wtm);
    case kPhaseGoodCaptures:
      return ns.remaining > 0 ? *ns.next : 0;
    case kPhaseKiller1:
      return block->killers[ply][0];
    case kPhaseKiller2:
      return block->killers[ply][1];
    case kPhaseRemaining:
      for (const Move* m = ns.next; m < block->last[ply + 1]; m++)
        if (*m) return *m;
      return 0;
    default:
      return 0;
  }
}

int SelectEvasionByPhase(SearchBlock* block, int ply, int wtm) {
  NextStatus& ns = block->next_status[ply];
  switch (ns.phase) {
    case kPhaseHashMove: {
      Move* end = GenerateEvasionMoves(block, ply, wtm, block->last[ply]);
      block->last[ply + 1] = end;
      // The hash move is tried only when it is one of the evasions: moves
      // taken in check are not tested for legality afterwards.
      Move hash = block->hash_move[ply];
      if (hash && std::find(block->last[ply], end, hash) == end) block->hash_move[ply] = 0;
      if (block->hash_move[ply]) {
        ns.phase = kPhaseOrderEvasions;
        block->curmv[ply] = block->hash_move[ply];
        return kPhaseHashMove;
      }
    }
      [[fallthrough]];
    case kPhaseOrderEvasions: {
      ns.phase = kPhaseRemaining;
      Move* start = block->last[ply];
      int count = static_cast<int>(block->last[ply + 1] - start);
      for (int i = 0; i < count; i++) {
        Move m = start[i];
        if (m == block->hash_move[ply]) {
          block->sort_value[i] = kHashMoveKey;
          start[i] = 0;
        } else {
          block->sort_value[i] = OrderKey(block, m, wtm);
        }
      }
      SortMovesByKey(start, block->sort_value, count);
      ns.next = start;
    }
      [[fallthrough]];
    case kPhaseRemaining: {
      Move* end = block->last[ply + 1];
      while (ns.next < end) {
        Move m = *ns.next++;
        if (m) {
          block->curmv[ply] = m;
          return kPhaseRemaining;
        }
      }
      return kPhaseNoMove;
    }
    default:
      std::printf("oops!  next_status.phase is bad! [evasion %d]\n", ns.phase);
      return kPhaseNoMove;
  }
}

void UpdateHistoryRatios(SearchBlock* block, int wtm, const Move* moves, int count) {
  if (count <= 0) return;
  uint32_t* success = shared->history_success[wtm];
  uint32_t* tried = shared->history_tried[wtm];
  bool overflow = false;
  Move m = moves[count - 1];
  if (IsQuietMove(m)) {
    success[m & 0xfff] += 100;
    if (++tried[m & 0xfff] > 0x7fff) overflow = true;
  }
  for (int i = 0; i < count - 1; i++) {
    if (IsQuietMove(moves[i]) && ++tried[moves[i] & 0xfff] > 0x7fff) overflow = true;
  }
  if (overflow && block->thread_id == 0) {
    for (int side = 0; side < 2; side++) {
      for (int i = 0; i < 4096; i++) {
        shared->history_success[side][i] /= 2;
        shared->history_tried[side][i] = shared->history_tried[side][i] / 2 + 1;
      }
    }
  }
}

void AddHistoryBonus(SearchBlock* block, int ply, int depth, int wtm, Move move) {
  if (!IsQuietMove(move)) return;
  history_bumps[wtm]++;
  uint32_t& counter = shared->history[wtm][move & 0xfff];
  counter += static_cast<uint32_t>(depth * depth);
  if (counter > 0x7fff) HalveHistory();
  if (block->killers[ply][0] != move) {
    block->killers[ply][1] = block->killers[ply][0];
    block->killers[ply][0] = move;
  }
}
