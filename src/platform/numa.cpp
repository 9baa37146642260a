// Memory nodes and CPU placement from the kernel's own node description:
// one "nodeN" directory per node, each with a "cpulist" file such as "0-3,8-11".
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

// Read afresh at each query, since no node data is cached here, so a changed directory takes
// effect with the next call.
const char* platform_node_directory = "/sys/devices/system/node";

namespace {

// Reads the node's CPU list; empty when the node or its file is missing.
std::vector<int> ReadNodeCpus(int node) {
  std::vector<int> cpus;
  if (node < 0) return cpus;
  std::string path =
      std::string(platform_node_directory) + "/node" + std::to_string(node) + "/cpulist";
  // A missing file gives the same empty list as a node without CPUs; callers cannot tell them
  // apart.
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return cpus;
  std::string text;
  char chunk[512];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  std::fclose(file);

  // Ranges "a" or "a-b" separated by commas; parsing stops at anything else.
  const char* at = text.c_str();
  // For example "0-3,8-11" yields 0, 1, 2, 3, 8, 9, 10, 11. Whatever was stored before a malformed
  // part is kept.
  while (*at != '\0') {
    while (*at == ',' || *at == ' ' || *at == '\n') at++;
    if (!std::isdigit(static_cast<unsigned char>(*at))) break;
    char* end;
    long first = std::strtol(at, &end, 10);
    long last = first;
    at = end;
    if (*at == '-') {
      // A dash without a number after it drops the whole range: "0,5-" yields only 0.
      if (!std::isdigit(static_cast<unsigned char>(at[1]))) break;
      last = std::strtol(at + 1, &end, 10);
      at = end;
    }
    // The upper limit keeps a bad range from filling memory, and also catches numbers too large
    // for a long, which strtol returns as LONG_MAX.
    if (first < 0 || last < first || last > 1 << 20) break;
    for (long cpu = first; cpu <= last; cpu++) cpus.push_back(static_cast<int>(cpu));
  }
  return cpus;
}

}  // namespace

// Takes the largest number found rather than a count of directories, because node numbers may have
// gaps: node0 and node2 give 2.
int PlatformHighestNumaNode() {
  DIR* directory = opendir(platform_node_directory);
  if (directory == nullptr) return -1;
  int highest = -1;
  while (dirent* entry = readdir(directory)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, "node", 4) != 0 || name[4] == '\0') continue;
    bool digits = true;
    for (const char* c = name + 4; *c != '\0'; c++) {
      if (!std::isdigit(static_cast<unsigned char>(*c))) digits = false;
    }
    // At most six digits, so that atoi cannot overflow an int.
    if (!digits || std::strlen(name + 4) > 6) continue;
    int node = std::atoi(name + 4);
    if (node > highest) highest = node;
  }
  closedir(directory);
  return highest;
}

// The result may exceed capacity: with eight CPUs and a capacity of 4, four are stored and 8 is
// returned, so a caller must limit its own loop over the array.
int PlatformNodeCpus(int node, int* cpus, int capacity) {
  std::vector<int> list = ReadNodeCpus(node);
  for (int i = 0; i < capacity && i < static_cast<int>(list.size()); i++) cpus[i] = list[i];
  return static_cast<int>(list.size());
}

int PlatformNodeHasCpu(int node, int cpu) {
  for (int c : ReadNodeCpus(node)) {
    if (c == cpu) return 1;
  }
  return 0;
}

uint64_t PlatformNodeCpuMask(int node) {
  uint64_t mask = 0;
  for (int c : ReadNodeCpus(node)) {
    // Shifting a 64-bit value by 64 or more is undefined, so higher CPUs are left out. The list
    // "0-3,8-11" gives 0xF0F.
    if (c < 64) mask |= uint64_t(1) << c;
  }
  return mask;
}

int PlatformCurrentCpu() {
  return sched_getcpu();
}

int PlatformCpuCount() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

int PlatformBindThreadToNode(int node) {
  std::vector<int> list = ReadNodeCpus(node);
  if (list.empty()) return 0;
  int highest = 0;
  for (int c : list) highest = c > highest ? c : highest;
  // Sized by the highest CPU number, not the number of CPUs, because a fixed cpu_set_t ends at CPU
  // 1023. CPUs 0 and 2000 need room for 2001 bits.
  cpu_set_t* set = CPU_ALLOC(highest + 1);
  if (set == nullptr) return 0;
  size_t size = CPU_ALLOC_SIZE(highest + 1);
  CPU_ZERO_S(size, set);
  for (int c : list) CPU_SET_S(c, size, set);
  int bound = sched_setaffinity(0, size, set) == 0 ? static_cast<int>(list.size()) : 0;
  CPU_FREE(set);
  return bound;
}

int PlatformSaveThreadAffinity(PlatformAffinity* saved) {
  // Cleared first, so that a restore after a failed save does nothing.
  saved->set = nullptr;
  saved->size = 0;
  // The kernel's CPU set may be larger than the library's default one: grow
  // until the query fits.
  for (int cpus = 1024; cpus <= 1 << 20; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      saved->set = set;
      saved->size = size;
      return 1;
    }
    CPU_FREE(set);
    // EINVAL means the set is smaller than the kernel's own mask, so the next round doubles it;
    // any other error would not go away with more room.
    if (errno != EINVAL) return 0;
  }
  return 0;
}

// Must run on the thread that made the save, since pid 0 names the caller. Clearing the fields
// afterwards makes a second call harmless instead of freeing the set twice.
void PlatformRestoreThreadAffinity(PlatformAffinity* saved) {
  if (saved->set == nullptr) return;
  sched_setaffinity(0, saved->size, static_cast<cpu_set_t*>(saved->set));
  CPU_FREE(static_cast<cpu_set_t*>(saved->set));
  saved->set = nullptr;
  saved->size = 0;
}
