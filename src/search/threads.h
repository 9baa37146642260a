// Search threads and memory nodes: the one-time detection of the machine's
// memory nodes and the binding of threads to a node's CPUs.
#pragma once

#include <atomic>
#include <cstdint>

#include "search/records.h"

constexpr int kMaxNodes = 256;

// Filled once by DetectNumaTopology; all zero until then.
extern std::atomic<int32_t> numa_detected;  // the detection has run
extern SpinLockWord numa_lock;              // taken alone, around the detection
extern int32_t numa_enabled;   // 1: several nodes, and memory and threads are bound to them
extern uint32_t highest_node;  // highest node number (0..255)
// CPUs 0..63 of each node, for messages; entry 0 is the main thread's node.
extern uint64_t node_mask[kMaxNodes];
// The kernel's number of each node; it follows node_mask when nodes are exchanged.
extern int32_t node_system_number[kMaxNodes];
extern uint32_t next_helper_node;  // node of the last helper started

// Finds the memory nodes and their CPUs and prints what it found; does its
// work on the first call only, whichever thread makes it.
void DetectNumaTopology();

// Binds the calling thread to every CPU of node (node modulo the node count).
// Returns the number of CPUs bound, 0 when nothing was bound.
int BindThreadToNode(uint32_t node);

// Allocates thread t's 64 split blocks (block[64t + 1 .. 64t + 64]) in the
// memory of the thread's node, zero-filled and marked free.
void AllocateSplitBlocks(int t);

// Starts helper search thread t and returns its handle (0 when no thread was
// started). Helper threads are not built yet: no thread is started.
uintptr_t StartHelperThread(int t);
// Returns once every helper thread that was started has counted itself in
// under the split lock (threads_ready).
void WaitForHelperThreads();
