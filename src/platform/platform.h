// Ostrak's own layer over the operating system: page memory, the millisecond
// clock, input polling, threads and memory-node placement, console colour and
// spin locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Page memory: zero-filled, page-aligned; a failed commit ends the process
// with the system's error code and prints nothing.
void* PlatformCommitPages(size_t size);
void PlatformReleasePages(void* address);

// Milliseconds from a monotonic clock.
uint32_t PlatformMilliseconds();

// Memory nodes: the highest node number (0 on a machine with one node) and the
// CPUs of a node. Returns false when the system gives no node description.
int PlatformHighestNumaNode();
// Binds the calling thread to every CPU of the node; an empty node disables the binding.
// Returns the number of CPUs bound (0 when not bound).
int PlatformBindThreadToNode(int node);
// CPU mask of a node in 64 bits for the placement message (first 64 CPUs).
uint64_t PlatformNodeCpuMask(int node);
int PlatformCpuCount();

// Input polling of a descriptor: 1 when a read would not block.
int PlatformInputReady(int fd);
int PlatformIsTerminal(int fd);

// Console colour as ANSI codes, written to the terminal only.
void PlatformConsoleColour(int highlight);

// Spin locks on a 32-bit word: acquire by exchange, release by a release store.
inline void Lock(std::atomic<int32_t>& word) {
  while (word.exchange(1, std::memory_order_acquire) != 0) {
    while (word.load(std::memory_order_relaxed) != 0) {
    }
  }
}
inline void Unlock(std::atomic<int32_t>& word) { word.store(0, std::memory_order_release); }
