// Page memory straight from the kernel: anonymous mappings, zero-filled and
// page-aligned, large blocks aligned to huge pages and backed by them where
// the kernel agrees.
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

// Blocks of at least this size start on a huge-page boundary and are offered
// to the kernel for transparent huge pages: the transposition and pawn tables
// are probed at random, and one TLB entry per 2 MiB saves most of the misses.
constexpr size_t kHugePage = size_t(2) << 20;

// Each block is preceded by a header page that holds the mapping's start and
// length, so that it is released with the block's address alone.
struct BlockHeader {
  void* base;
  size_t length;
};

// The mapping of a block, or null with errno set.
void* MapPages(size_t size) {
  const size_t page = PlatformPageSize();
  // Round up to whole pages and add the header page and, for a large block,
  // room to align it; refuse sizes that wrap.
  if (size > SIZE_MAX - 2 * page - 2 * kHugePage) {
    errno = ENOMEM;
    return nullptr;
  }
  const size_t body = (size + page - 1) / page * page;
  const bool huge = body >= kHugePage;
  // A large block is mapped in whole huge pages, its tail included.
  const size_t span = huge ? (body + kHugePage - 1) / kHugePage * kHugePage : body;
  const size_t total = span + page + (huge ? kHugePage : 0);
  void* mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  char* block = static_cast<char*>(mapping) + page;
  if (huge) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    block += (kHugePage - address % kHugePage) % kHugePage;
#ifdef MADV_HUGEPAGE
    // A kernel without transparent huge pages refuses; small pages serve then.
    madvise(block, span, MADV_HUGEPAGE);
#endif
  }
  BlockHeader* header = reinterpret_cast<BlockHeader*>(block - page);
  header->base = mapping;
  header->length = total;
  return block;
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
  const BlockHeader* header =
      reinterpret_cast<const BlockHeader*>(static_cast<char*>(address) - PlatformPageSize());
  munmap(header->base, header->length);
}
