// The block cache: every stored table value is read through one shared pool of
// 8192-byte blocks of any table and side. Each table side finds its cached
// blocks through 32 buckets; one list in order of last use picks the slot to
// reuse. A miss reads the block from the table's part file (opened on first
// need), or reads and expands a compressed block. All of it is safe for every
// search thread at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The value of a fetch that failed; no byte has it.
constexpr int CacheFailure = 0x7FFF;

constexpr int kCacheBlockSize = 8192;
// A slot's data: the block and room for what a damaged compressed block may write past it.
constexpr int kCacheSlotDataSize = 8228;
// The counted size of one slot: its 32-byte header and its data.
constexpr int kCacheSlotSize = 8260;
constexpr int kCacheBucketCount = 32;
// Blocks per part of a split table side (2^31 bytes).
constexpr int kBlocksPerPartShift = 18;

// A slot header. Slots are named by their number + 1, 0 standing for none, so
// that the headers keep their counted size and zeroed memory reads as empty.
struct CacheSlot {
  int32_t table_id;
  int32_t side;
  uint32_t block;
  int32_t lru_next;  // next older slot in the use list; in a free slot the next free one
  int32_t lru_prev;  // next newer slot in the use list
  int32_t bucket_next;
  int32_t bucket_prev;
  int32_t valid_bytes;  // bytes of the block the file holds (a short last block has fewer)
};
static_assert(sizeof(CacheSlot) == 32, "a slot header is counted at 32 bytes");

// One of a table side's 32 chains of cached blocks (block & 31), with its lock.
struct CacheBucket {
  std::atomic<int32_t> lock;
  int32_t chain;  // first slot, 0 = empty
};
static_assert(sizeof(CacheBucket) == 8, "a side's 32 buckets take 256 bytes");

// A side's 32 buckets, zeroed; null when memory runs out. Registration makes
// one for every side it registers and frees them with FreeBucketTable.
CacheBucket* CreateBucketTable();
void FreeBucketTable(CacheBucket* buckets);

// Cuts the caller's buffer of `size` bytes (kept alive while tables are probed)
// into size / 8260 slots, closes every table file and empties the cache.
// Returns 1, or 0 with no cache at all when size is below 32 (a size from 32
// to 8259 gives a cache of no slots, where every fetch fails).
int SizeBlockCache(void* memory, size_t size);
// The number of slots (0 = no cache).
int BlockCacheSlots();
// Empties the cache (all slots free, all buckets empty) and closes all table files.
void ResetBlockCache();
// Closes every open table file; names, decoders and buckets stay.
void CloseTableFiles();

// The byte at offset (0..8191) of block `block` of a table side, sign-extended,
// or CacheFailure. `side` is 0 for both sides of a table with SymmetricMaterial.
// A byte past what the part's file holds is a failure, never a stale byte.
int FetchTableByte(int table_id, int side, uint32_t block, int offset);

// For registration, before it registers anew: empties the cache, closes the
// files, frees the two decode contexts, frees the cache's locks, and forgets
// which parts failed. Only while no thread probes.
void PrepareBlockCacheForRegistration();
// Provides the two decode contexts that fetches of compressed blocks borrow
// (those missing); adds the counted 8,256 bytes of each new one to
// *counted_bytes. Returns 0 or an out-of-memory code of the decoder's form.
int ProvideDecodeContexts(uint64_t* counted_bytes);
void FreeDecodeContexts();

// 1 once a read of that part failed: its fetches fail until registration runs again.
int TablePartFailed(int table_id, int side, int part);
