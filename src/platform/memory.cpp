// Page memory straight from the kernel: anonymous mappings, zero-filled and
// page-aligned. One extra page in front of each block keeps its size, so a
// block is released with its address alone.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/platform.h"

size_t PlatformPageSize() {
  static const size_t page = [] {
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : static_cast<size_t>(4096);
  }();
  return page;
}

void* PlatformCommitPages(size_t size) {
  const size_t page = PlatformPageSize();
  // Round up to whole pages and add the header page; refuse sizes that wrap.
  if (size > SIZE_MAX - 2 * page) _exit(ENOMEM);
  size_t total = (size + page - 1) / page * page + page;
  void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    // Nothing is printed, flushed or closed: the exit code tells the reason.
    int code = errno;
    _exit(code != 0 ? code : ENOMEM);
  }
  *static_cast<size_t*>(base) = total;
  return static_cast<char*>(base) + page;
}

void PlatformReleasePages(void* address) {
  if (address == nullptr) return;
  char* base = static_cast<char*>(address) - PlatformPageSize();
  munmap(base, *reinterpret_cast<size_t*>(base));
}
