// Page memory straight from the kernel: anonymous mappings, zero-filled and
// page-aligned. One extra page in front of each block keeps its size, so a
// block is released with its address alone.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

size_t PlatformPageSize() {
  static const size_t page = [] {
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : static_cast<size_t>(4096);
  }();
  return page;
}

uint64_t PlatformAvailableMemory() {
  // Free memory alone would leave out the page cache that the kernel gives
  // up on demand; "MemAvailable" counts it.
  if (FILE* info = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long long kilobytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, info))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
    std::fclose(info);
    if (found) return static_cast<uint64_t>(kilobytes) * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  return pages > 0 ? static_cast<uint64_t>(pages) * PlatformPageSize() : 0;
}

namespace {

// The mapping of a block, or null with errno set.
void* MapPages(size_t size) {
  const size_t page = PlatformPageSize();
  // Round up to whole pages and add the header page; refuse sizes that wrap.
  if (size > SIZE_MAX - 2 * page) {
    errno = ENOMEM;
    return nullptr;
  }
  size_t total = (size + page - 1) / page * page + page;
  void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  *static_cast<size_t*>(base) = total;
  return static_cast<char*>(base) + page;
}

}  // namespace

void* PlatformCommitPages(size_t size) {
  void* block = MapPages(size);
  if (block == nullptr) {
    // Nothing is printed, flushed or closed: the exit code tells the reason.
    int code = errno;
    _exit(code != 0 ? code : ENOMEM);
  }
  return block;
}

void* PlatformTryCommitPages(size_t size) {
  return MapPages(size);
}

void PlatformReleasePages(void* address) {
  if (address == nullptr) return;
  char* base = static_cast<char*>(address) - PlatformPageSize();
  munmap(base, *reinterpret_cast<size_t*>(base));
}
