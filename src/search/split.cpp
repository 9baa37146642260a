// Split points: a node that has searched its first move hands the rest of its
// moves to idle threads. Every thread that joins, the owner included, works
// in a split block of its own (a copy of the node) and takes moves one at a
// time from the node's shared list until the list is used up or one move
// refutes the node.
#include <cstdlib>
#include <cstring>

#include "evaluation/evaluation.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

// Warnings and errors about blocks that cannot be had; printed for the first
// five only. Counted under split_lock.
int block_warnings;

inline int SplitThreadCount() {
  int threads = shared->max_threads;
  return threads > kMaxThreads ? kMaxThreads : threads;
}

// Index of a root move in root_moves, -1 when absent. Entries move when a new
// best move is put in front, so a root move is found by its move, not by the
// index it had when it was picked. The caller holds the root block's lock.
int RootMoveIndexOf(Move move) {
  for (int i = 0; i < shared->root_move_count; i++)
    if (shared->root_moves[i].move == move) return i;
  return -1;
}

}  // namespace

int TrySplitNode(SearchBlock* block) {
  SharedState* s = shared;
  Lock(s->split_lock);
  const int threads = SplitThreadCount();
  bool idle = false;
  for (int t = 0; t < threads; t++)
    if (s->thread_work[t].load() == nullptr) idle = true;
  if (!idle || block->stop) {
    Unlock(s->split_lock);
    return 0;
  }

  s->split_in_progress = 1;
  s->splits++;
  const int owner = block->thread_id;
  s->thread_work[owner] = nullptr;
  block->nprocs = 0;
  // Every slot is cleared, also those the loop below does not reach, so that
  // no link from an earlier split of this block survives.
  for (int t = 0; t < kMaxThreads; t++) block->children[t] = nullptr;
  int made = 0;
  for (int t = 0; t < threads && made < s->smp_group_size; t++) {
    if (s->thread_work[t].load() != nullptr) continue;
    SearchBlock* child = AcquireSplitBlock(block, t);
    if (child == nullptr) continue;
    block->children[t] = child;
    child->thread_id = t;
    child->parent = block;
    block->nprocs++;
    made++;
  }
  block->search_value = block->split_value;
  block->split_refutation = 0;

  if (made) {
    for (int t = 0; t < threads; t++)
      if (block->children[t]) s->thread_work[t] = block->children[t];
    s->split_in_progress = 0;
    Unlock(s->split_lock);
    WaitForSplitWork(owner, block);
    return 1;
  }
  // The owner's slot is set back before the lock is released: a null slot
  // would let another thread hand work to a thread that does not wait.
  s->thread_work[owner] = block;
  s->split_in_progress = 0;
  Unlock(s->split_lock);
  return 0;
}

SearchBlock* AcquireSplitBlock(SearchBlock* parent, int t) {
  SharedState* s = shared;
  SearchBlock* child = nullptr;
  for (int i = 1; i <= kBlocksPerThread && !child; i++) {
    SearchBlock* b = s->block[kBlocksPerThread * t + i];
    if (b && !b->in_use) child = b;
  }
  if (!child) {
    block_warnings++;
    if (block_warnings < 6)
      PrintMasked(kGeneralClass, "WARNING.  optimal SMP block cannot be allocated, thread %d\n", t);
    const int blocks = kBlocksPerThread * SplitThreadCount();
    for (int i = 1; i <= blocks && !child; i++) {
      SearchBlock* b = s->block[i];
      if (b && !b->in_use) child = b;
    }
    if (!child) {
      if (block_warnings < 6) PrintMasked(kGeneralClass, "ERROR.  no SMP block can be allocated\n");
      return nullptr;
    }
  }

  int used = 0;
  for (int i = 1; i <= kMaxThreads * kBlocksPerThread; i++)
    if (s->block[i] && s->block[i]->in_use) used++;
  if (used > s->max_blocks_used) s->max_blocks_used = used;

  child->in_use = 1;
  child->stop = 0;
  for (int i = 0; i < kMaxThreads; i++) child->children[i] = nullptr;

  const int p = parent->split_ply;
  child->pos = parent->pos;
  child->pv[p - 1] = parent->pv[p - 1];
  child->pv[p] = parent->pv[p];
  child->next_status[p] = parent->next_status[p];
  child->saved_hash_key[p] = parent->saved_hash_key[p];
  child->saved_pawn_hash_key[p] = parent->saved_pawn_hash_key[p];
  child->rep_index = parent->rep_index;
  std::memcpy(child->repetition_list, parent->repetition_list, sizeof child->repetition_list);
  child->hash_move[p] = parent->hash_move[p];
  for (int q = 1; q <= p + 1; q++) {
    child->ply_state[q] = parent->ply_state[q];
    child->curmv[q] = parent->curmv[q];
    child->in_check[q] = parent->in_check[q];
    child->phase[q] = parent->phase[q];
  }
  for (int q = 1; q <= kMaxPly; q++) {
    child->killers[q][0] = parent->killers[q][0];
    child->killers[q][1] = parent->killers[q][1];
  }
  // Deeper plies generate into the child's own list. The split ply's moves
  // stay in the parent: the child's list for that ply is empty.
  child->last[p] = child->move_list;
  child->last[p + 1] = child->move_list;

  child->nodes_searched = 0;
  child->fail_highs = child->fail_high_firsts = child->evaluations = 0;
  child->egtb_probes = child->egtb_hits = 0;
  child->check_extensions_done = child->one_reply_extensions_done = 0;
  child->mate_extensions_done = child->reduction_candidates = child->reductions_done = 0;
  child->split_alpha = parent->split_alpha;
  child->split_beta = parent->split_beta;
  child->split_value = parent->split_value;
  child->split_wtm = parent->split_wtm;
  child->split_depth = parent->split_depth;
  child->split_ply = parent->split_ply;
  child->split_mate_threat = parent->split_mate_threat;
  child->search_value = 0;
  std::memcpy(child->root_move_text, parent->root_move_text, sizeof child->root_move_text);
  std::memcpy(child->remaining_moves_text, parent->remaining_moves_text,
              sizeof child->remaining_moves_text);
  return child;
}

void StopSplitBlock(SearchBlock* block) {
  Lock(block->block_lock);
  block->stop = 1;
  for (int t = 0; t < kMaxThreads; t++)
    if (block->children[t]) StopSplitBlock(block->children[t]);
  Unlock(block->block_lock);
}

void MergeSplitResults(SearchBlock* parent, SearchBlock* child, int value) {
  if (child->nodes_searched && !child->stop && parent->search_value < value) {
    const int p = parent->split_ply;
    parent->pv[p] = child->pv[p];
    parent->search_value = value;
    // A child that failed high returned at once: its move of the split ply
    // is the refutation.
    if (value >= parent->split_beta) parent->split_refutation = child->curmv[p];
    for (int q = 1; q <= kMaxPly; q++) {
      parent->killers[q][0] = child->killers[q][0];
      parent->killers[q][1] = child->killers[q][1];
    }
  }
  parent->nodes_searched += child->nodes_searched;
  parent->fail_highs += child->fail_highs;
  parent->fail_high_firsts += child->fail_high_firsts;
  parent->evaluations += child->evaluations;
  parent->egtb_probes += child->egtb_probes;
  parent->egtb_hits += child->egtb_hits;
  parent->check_extensions_done += child->check_extensions_done;
  parent->one_reply_extensions_done += child->one_reply_extensions_done;
  parent->mate_extensions_done += child->mate_extensions_done;
  parent->reduction_candidates += child->reduction_candidates;
  parent->reductions_done += child->reductions_done;
  child->in_use = 0;
}

int SearchSplitMoves(SearchBlock* child, int alpha, int beta, int value, int wtm, int depth,
                     int ply, int mate_threat) {
  SharedState* s = shared;
  SearchBlock* parent = child->parent;
  const bool in_check = child->in_check[ply];
  bool interrupted = false;  // abandoned in the middle of a move

  for (;;) {
    // The next move of the shared list.
    Lock(parent->block_lock);
    int phase;
    if (ply == 1) {
      phase = PickRootMove(parent, child, wtm);
      child->phase[1] = static_cast<uint8_t>(phase);
      child->root_move_index = parent->root_move_index;
    } else {
      phase =
          in_check ? SelectEvasionByPhase(parent, ply, wtm) : SelectMoveByPhase(parent, ply, wtm);
      child->phase[ply] = static_cast<uint8_t>(phase);
    }
    child->curmv[ply] = parent->curmv[ply];
    Unlock(parent->block_lock);
    if (phase == kPhaseNoMove) break;

    const Move move = child->curmv[ply];
    ApplyMove(child, ply, move, wtm);
    if (!in_check && KingAttackedAfterMove(child, move, wtm)) {
      RetractMove(child, ply, move, wtm);
      continue;
    }
    const int extension = DecideExtensionOrReduction(child, wtm, ply, depth, mate_threat);
    const uint64_t nodes_before = child->nodes_searched;

    const int v = SearchLaterMove(child, alpha, beta, wtm, depth, ply, extension,
                                  DeeperCheck::kAfterAnyShortening);
    if (Abandoned(child)) {
      RetractMove(child, ply, move, wtm);
      interrupted = true;
      break;
    }

    if (ply == 1) {
      Lock(parent->block_lock);
      const int index = RootMoveIndexOf(move);
      if (index >= 0) s->root_moves[index].nodes = child->nodes_searched - nodes_before;
      Unlock(parent->block_lock);
      if (v > alpha) {
        alpha = v;
        Lock(s->root_lock);
        if (v > s->root_value) {
          // The root list is reordered here while other threads pick from
          // it: that is done under the root block's lock.
          Lock(parent->block_lock);
          PromoteBestRootMove(child, v, beta);
          Unlock(parent->block_lock);
          s->root_value = v;
        }
        Unlock(s->root_lock);
      }
    } else if (v > alpha) {
      alpha = v;
    }
    RetractMove(child, ply, move, wtm);

    if (v >= beta) {
      // A refutation: the other threads at this split point stop at once.
      Lock(s->split_lock);
      s->split_aborts++;
      Lock(parent->block_lock);
      if (!child->stop)
        for (int t = 0; t < kMaxThreads; t++)
          if (parent->children[t] && parent->children[t] != child)
            StopSplitBlock(parent->children[t]);
      Unlock(parent->block_lock);
      Unlock(s->split_lock);
      return v;
    }
  }

  if (interrupted && child->stop && ply == 1) {
    // The interrupted root move counts as not searched.
    Lock(parent->block_lock);
    const int index = RootMoveIndexOf(child->curmv[1]);
    if (index >= 0) ClearRootStatusBits(s->root_moves[index], kRootPicked);
    Unlock(parent->block_lock);
  }
  return alpha;
}
