// Whole pages for the large tables. On a machine with several memory nodes
// the block is first touched from the chosen node's CPUs, which places its
// pages in that node's memory.
#include <cstring>

#include "core/numa.h"
#include "platform/platform.h"
#include "position/position.h"

void* AllocatePages(size_t size) {
  return AllocatePagesOnNode(size, 0);
}

namespace {

void* CommitOnNode(size_t size, int node, void* (*commit)(size_t)) {
  DetectNumaTopology();
  if (!numa_enabled) {
    void* block = commit(size);
    if (block) std::memset(block, 0, size);
    return block;
  }
  uint32_t count = highest_node + 1;
  uint32_t target = static_cast<uint32_t>(node) % count;
  PlatformAffinity previous;
  int saved = PlatformSaveThreadAffinity(&previous);
  BindThreadToNode(target);
  void* block = commit(size);
  if (block) std::memset(block, 0, size);
  if (saved) PlatformRestoreThreadAffinity(&previous);
  return block;
}

}  // namespace

void* AllocatePagesOnNode(size_t size, int node) {
  return CommitOnNode(size, node, PlatformCommitPages);
}

void* TryAllocatePages(size_t size) {
  return CommitOnNode(size, 0, PlatformTryCommitPages);
}

void ReleasePages(void* address) {
  PlatformReleasePages(address);
}
