// Endgame tablebases. No table is registered in this form (the piece limit
// stays 0), so every probe misses.
#include "tablebases/tablebases.h"

#include "driver/game.h"

int ProbeEndgameTablebase(SearchBlock* block, int ply, int wtm, int* value) {
  return 0;
}

// No table files are read in this form: registration finds nothing, and with
// nothing registered there is never a table line to print.
namespace {

void* cache_block_memory;  // the block cache's memory, owned by the caller
size_t cache_block_slots;  // whole slots the cache holds
constexpr size_t kCacheSlotBytes = 8260;

}  // namespace

int RegisterTablebases(const char* path_list) {
  tablebase_memory_used = 0;
  return 0;
}

int SizeBlockCache(void* memory, size_t size) {
  if (size < 32 || memory == nullptr) {
    cache_block_memory = nullptr;
    cache_block_slots = 0;
    return 0;
  }
  cache_block_memory = memory;
  cache_block_slots = size / kCacheSlotBytes;
  return 1;
}

void PrintTablebaseLine(SearchBlock* root, int wtm) {}
