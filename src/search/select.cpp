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

// The non-zero move of the list with the largest history counter above 0
// (the first of equal counters); null when there is none.
Move* FindBestHistoryMove(const SearchBlock* block, int ply, int wtm) {
  const uint32_t* history = shared->history[wtm];
  Move* best = nullptr;
  uint32_t best_count = 0;
  for (Move* m = block->last[ply]; m < block->last[ply + 1]; m++) {
    if (*m && history[*m & 0xfff] > best_count) {
      best_count = history[*m & 0xfff];
      best = m;
    }
  }
  return best;
}

// Takes the move FindBestHistoryMove finds and zeroes it there; 0 when there
// is none.
Move TakeBestHistoryMove(SearchBlock* block, int ply, int wtm) {
  Move* best = FindBestHistoryMove(block, ply, wtm);
  if (!best) return 0;
  Move move = *best;
  *best = 0;
  return move;
}

// A killer is tried when it differs from the hash move and fits the position.
inline bool KillerFits(SearchBlock* block, int ply, int wtm, Move k) {
  return k != 0 && k != block->hash_move[ply] && IsMovePseudoLegal(block, ply, wtm, k);
}

void HalveHistory() {
  for (int side = 0; side < 2; side++)
    for (int i = 0; i < 4096; i++) shared->history[side][i] /= 2;
}

}  // namespace

int SelectMoveByPhase(SearchBlock* block, int ply, int wtm) {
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
  // Everything left, in list order.
  Move* end = block->last[ply + 1];
  while (ns.next < end) {
    Move m = *ns.next;
    *ns.next++ = 0;
    if (m) {
      block->curmv[ply] = m;
      return kPhaseRemaining;
    }
  }
  return kPhaseNoMove;
}

Move PeekNextMove(const SearchBlock* block, int ply, int wtm) {
  const NextStatus& ns = block->next_status[ply];
  switch (ns.phase) {
    case kPhaseHistory: {
      // The counters may still change before the next call.
      const Move* best = FindBestHistoryMove(block, ply, wtm);
      return best ? *best : 0;
    }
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
  uint32_t& counter = shared->history[wtm][move & 0xfff];
  counter += static_cast<uint32_t>(depth * depth);
  if (counter > 0x7fff) HalveHistory();
  if (block->killers[ply][0] != move) {
    block->killers[ply][1] = block->killers[ply][0];
    block->killers[ply][0] = move;
  }
}
