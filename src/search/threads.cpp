#include "search/threads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "position/position.h"
#include "search/input_poll.h"
#include "search/search.h"

namespace {

// The handle of the thread started in each helper slot and not yet joined.
uintptr_t helper_handles[kMaxThreads];

int HelperThreadEntry(int t) {
  return RunHelperThread(t);
}

// At the end of the process the helpers are sent away and given a moment to
// leave the search, so that none still runs while the program's static data
// is torn down. Once all have left, each is joined, so that no finished
// thread is left behind unjoined.
void EndHelpersAtExit() {
  if (helper_threads_running.load() != 0) {
    shared->abort_search = 1;
    shared->quit_threads = 1;
    uint32_t start = PlatformMilliseconds();
    while (helper_threads_running.load() != 0 && PlatformMilliseconds() - start < 1000)
      PlatformSpinPause();
  }
  if (helper_threads_running.load() != 0) return;
  for (uintptr_t& handle : helper_handles) {
    PlatformJoinThread(handle);
    handle = 0;
  }
}

}  // namespace

uintptr_t StartHelperThread(int t) {
  DetectNumaTopology();
  static bool exit_handler_set = false;
  if (!exit_handler_set) {
    std::atexit(EndHelpersAtExit);
    exit_handler_set = true;
  }
  // A helper that ran in this slot before was sent away or told to quit:
  // it has ended, or ends at once, before the new one starts.
  if (t > 0 && t < kMaxThreads && helper_handles[t]) {
    PlatformJoinThread(helper_handles[t]);
    helper_handles[t] = 0;
  }
  helper_threads_running++;
  uintptr_t handle;
  if (!numa_enabled) {
    handle = PlatformStartThread(HelperThreadEntry, t);
  } else {
    next_helper_node++;
    if (next_helper_node > highest_node) next_helper_node = 0;
    std::printf("Starting thread on node %d CPU mask %lld\n", static_cast<int>(next_helper_node),
                static_cast<long long>(node_mask[next_helper_node]));
    // The new thread inherits the binding; the main thread then goes back
    // to its own node.
    BindThreadToNode(next_helper_node);
    handle = PlatformStartThread(HelperThreadEntry, t);
    BindThreadToNode(0);
  }
  if (handle == 0) {
    helper_threads_running--;
    PrintMasked(kAlwaysShown, "ERROR.  thread %d could not be started\n", t);
  }
  if (t > 0 && t < kMaxThreads) helper_handles[t] = handle;
  return handle;
}

int RunHelperThread(int t) {
  SharedState* s = shared;
  AllocateSplitBlocks(t);
  Lock(s->split_lock);
  s->threads_ready++;
  Unlock(s->split_lock);
  WaitForHelperThreads();
  WaitForSplitWork(t, nullptr);
  helper_threads_running--;
  return 0;
}

void WaitForHelperThreads() {
  // Only threads that really run can count themselves in: a thread count
  // set by "mt" cannot hang a search while no helper exists.
  int32_t running = helper_threads_running.load(std::memory_order_acquire);
  if (running == 0) return;
  const int32_t threads = shared->max_threads;
  int32_t wanted = threads < 1 + running ? threads : 1 + running;
  while (shared->threads_ready.load(std::memory_order_acquire) < wanted) PlatformSpinPause();
}

namespace {

// Spins between two checks of the main thread in the wait loop (a fraction of
// a millisecond).
constexpr uint32_t kWaitCheckMask = (1u << 14) - 1;

// The main thread's check of the time and the input, as the node search
// makes it, from the split point it waits at.
void CheckTimeAndInputWhileWaiting(SearchBlock* waiting) {
  if (IsInputPending()) HandleInputWhileSearching(waiting->split_ply);
  // The children merge their node counts into the block under its lock.
  Lock(waiting->block_lock);
  const int stop = ShouldStopSearch(waiting, 0);
  Unlock(waiting->block_lock);
  if (stop) {
    shared->time_abort++;
    shared->abort_search = 1;
  }
}

}  // namespace

void WaitForSplitWork(int t, SearchBlock* waiting) {
  SharedState* s = shared;
  for (;;) {
    Lock(s->split_lock);
    s->idle_threads++;
    Unlock(s->split_lock);
    uint32_t spins = 0;
    while (s->thread_work[t].load(std::memory_order_acquire) == nullptr &&
           !s->quit_threads.load(std::memory_order_acquire) &&
           (waiting == nullptr || waiting->nprocs.load(std::memory_order_acquire) != 0)) {
      PlatformSpinPause();
      // The main thread keeps watching the clock and the input while it
      // waits for the other threads of its split point: they may need long
      // for their last moves, and only the main thread can stop the search.
      if (t == 0 && waiting != nullptr && (++spins & kWaitCheckMask) == 0 &&
          !s->abort_search.load(std::memory_order_relaxed))
        CheckTimeAndInputWhileWaiting(waiting);
    }
    if (s->quit_threads) return;

    // The slot is read once under the lock: whoever writes it next (a new
    // search restarting this helper) must not change what is decided here.
    Lock(s->split_lock);
    if (s->thread_work[t].load() == nullptr) s->thread_work[t] = waiting;
    s->idle_threads--;
    SearchBlock* work = s->thread_work[t].load();
    Unlock(s->split_lock);
    if (work == nullptr) continue;
    if (work == waiting) return;
    if (s->quit_threads || work == kThreadLeave) {
      Lock(s->output_lock);
      PrintMasked(kGeneralClass, "thread %d exiting\n", t);
      Unlock(s->output_lock);
      return;
    }

    int value = SearchSplitMoves(work, work->split_alpha, work->split_beta, work->split_value,
                                 work->split_wtm, work->split_depth, work->split_ply,
                                 work->split_mate_threat);
    Lock(s->split_lock);
    SearchBlock* parent = work->parent;
    Lock(parent->block_lock);
    MergeSplitResults(parent, work, value);
    parent->nprocs--;
    parent->children[t] = nullptr;
    Unlock(parent->block_lock);
    s->thread_work[t] = nullptr;
    Unlock(s->split_lock);
  }
}

void StopHelperThreads() {
  for (int t = 1; t < kMaxThreads; t++) shared->thread_work[t] = kThreadLeave;
  // A helper leaves at its next look at its slot (a searching one first
  // finishes its split work, which the search's end has stopped): wait for
  // it, however long that takes, so that no later search starts a second
  // helper in the same slot.
  for (int t = 1; t < kMaxThreads; t++) {
    PlatformJoinThread(helper_handles[t]);
    helper_handles[t] = 0;
  }
}

void AllocateSplitBlocks(int t) {
  DetectNumaTopology();
  int node = numa_enabled ? static_cast<int>(t % (highest_node + 1)) : 0;
  for (int i = 1; i <= kBlocksPerThread; i++) {
    SearchBlock*& slot = shared->block[kBlocksPerThread * t + i];
    if (slot == nullptr) {
      // Slack for the 128-byte alignment of the record.
      void* memory = AllocatePagesOnNode(sizeof(SearchBlock) + 127, node);
      uintptr_t at = (reinterpret_cast<uintptr_t>(memory) + 127) & ~uintptr_t(127);
      slot = reinterpret_cast<SearchBlock*>(at);
    } else {
      // A helper started again: its earlier blocks are all free by now.
      std::memset(static_cast<void*>(slot), 0, sizeof(SearchBlock));
    }
    slot->in_use = 0;
    slot->parent = kNoParent;
    slot->block_lock = 0;
  }
}
