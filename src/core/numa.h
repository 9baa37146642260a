// The machine's memory nodes, found once by the first page allocation and
// read by the page allocator and the helper threads (search/numa.cpp).
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kMaxNodes = 256;

// Filled once by DetectNumaTopology; all zero until then.
extern std::atomic<int32_t> numa_detected;  // the detection has run
extern std::atomic<int32_t> numa_lock;      // taken alone, around the detection
extern int32_t numa_enabled;   // set with several nodes: memory and threads are bound to them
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
