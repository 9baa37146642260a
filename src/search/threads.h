// Search threads and memory nodes: the one-time detection of the machine's
// memory nodes and the binding of threads to a node's CPUs.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/numa.h"
#include "core/records.h"

// Allocates thread t's 64 split blocks (block[64t + 1 .. 64t + 64]) in the
// memory of the thread's node, zero-filled and marked free. A thread whose
// blocks exist already (a helper started again) gets its old blocks cleared.
void AllocateSplitBlocks(int t);

// Starts helper search thread t running RunHelperThread(t) and returns its
// handle (0 when the system could not start a thread).
uintptr_t StartHelperThread(int t);
// The helper's body: its blocks, counting in, then the wait loop until it
// must leave. Returns 0.
int RunHelperThread(int t);
// Returns once the threads of max_threads have counted themselves in under
// the split lock (threads_ready); at once when no helper runs.
void WaitForHelperThreads();
// Thread t's wait loop: searches the split blocks handed to it. A helper
// (waiting null) returns when it must leave; an owner returns when the split
// point `waiting` has no working child left.
void WaitForSplitWork(int t, SearchBlock* waiting);

// Sends every helper away (its work slot -1) and returns once all have ended:
// a caller that goes on to close or reopen files knows that no helper prints
// meanwhile, and the next search never finds an old helper in its slot.
void StopHelperThreads();

// Helper threads started and not yet ended.
extern std::atomic<int32_t> helper_threads_running;

// Split points (split.cpp).
//
// A split block for thread t holding a copy of the split node, or null.
SearchBlock* AcquireSplitBlock(SearchBlock* parent, int t);
// Raises stop in the block and in every block below it.
void StopSplitBlock(SearchBlock* block);
// Folds a child's result and counters into the split node and frees the
// child; the caller holds split_lock and the parent's block_lock.
void MergeSplitResults(SearchBlock* parent, SearchBlock* child, int value);
// The move loop of a split block: the best value found (alpha when no move
// beat it, the refuting value on a fail high).
int SearchSplitMoves(SearchBlock* child, int alpha, int beta, int value, int wtm, int depth,
                     int ply, int mate_threat);
