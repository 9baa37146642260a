// The one-time detection of the machine's memory nodes and the binding of a
// thread to a node's CPUs.
#include "core/numa.h"

#include <cstdio>
#include <vector>

#include "platform/platform.h"

std::atomic<int32_t> numa_detected;
std::atomic<int32_t> numa_lock;
int32_t numa_enabled;
uint32_t highest_node;
uint64_t node_mask[kMaxNodes];
int32_t node_system_number[kMaxNodes];
uint32_t next_helper_node;

void DetectNumaTopology() {
  if (numa_detected.load(std::memory_order_acquire)) return;
  Lock(numa_lock);
  if (numa_detected.load(std::memory_order_relaxed)) {
    Unlock(numa_lock);
    return;
  }
  std::printf("\nInitializing multiple threads.\n");

  int highest = PlatformHighestNumaNode();
  if (highest <= 0) {
    std::printf("System is SMP, not NUMA.\n");
  } else {
    numa_enabled = 1;
    highest_node = highest > kMaxNodes - 1 ? kMaxNodes - 1 : highest;
    std::printf("System is NUMA. %d nodes reported by Linux\n", static_cast<int>(highest_node) + 1);
    std::vector<int> cpus(PlatformCpuCount() + 64);
    for (uint32_t n = 0; n <= highest_node; n++) {
      node_system_number[n] = static_cast<int32_t>(n);
      node_mask[n] = PlatformNodeCpuMask(n);
      int count = PlatformNodeCpus(n, cpus.data(), static_cast<int>(cpus.size()));
      if (count > static_cast<int>(cpus.size())) {
        cpus.resize(count);
        PlatformNodeCpus(n, cpus.data(), count);
      }
      std::printf("Node %d CPUs: ", static_cast<int>(n));
      // A node without CPUs leaves nothing to bind to: no thread is bound.
      if (count == 0) numa_enabled = 0;
      for (int i = 0; i < count; i++) std::printf("%d ", cpus[i]);
      std::printf("\n");
    }

    // Node 0 must be the main thread's node: exchange it with the node of
    // the CPU this thread runs on.
    int current = PlatformCurrentCpu();
    if (current >= 0) {
      std::printf("Current ideal CPU is %u\n", static_cast<unsigned>(current));
      if (!PlatformNodeHasCpu(node_system_number[0], current)) {
        for (uint32_t n = 1; n <= highest_node; n++) {
          if (!PlatformNodeHasCpu(node_system_number[n], current)) continue;
          std::printf("Exchanging nodes 0 and %d\n", static_cast<int>(n));
          uint64_t mask = node_mask[0];
          node_mask[0] = node_mask[n];
          node_mask[n] = mask;
          int32_t number = node_system_number[0];
          node_system_number[0] = node_system_number[n];
          node_system_number[n] = number;
          break;
        }
      }
    }
  }
  std::fflush(stdout);
  // Set last, so that a thread that sees the flag also sees the node tables.
  numa_detected.store(1, std::memory_order_release);
  Unlock(numa_lock);
}

int BindThreadToNode(uint32_t node) {
  return PlatformBindThreadToNode(node_system_number[node % (highest_node + 1)]);
}

std::atomic<int32_t> helper_threads_running;
