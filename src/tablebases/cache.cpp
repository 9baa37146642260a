// The block cache of table values.
#include "tablebases/cache.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "tablebases/catalogue.h"
#include "tablebases/decode.h"

namespace {

// The caller's buffer: slot_count headers, then slot_count data buffers.
uint8_t* cache_memory;
int32_t slot_count;
CacheSlot* slots;
uint8_t* slot_data;

// Guarded by lru_lock: the use list (newest first) and the free list.
std::atomic<int32_t> lru_lock;
int32_t lru_head, lru_tail, free_slots;

std::atomic<int32_t> context_pool_lock;
DecodeContext* context_pool[2];

// Per table, side and part: set once a read failed, read by every thread.
std::atomic<uint8_t> part_failed[kCatalogueSize][2][kMaxTableParts];
// Bytes each open plain part holds, measured when it is opened (under its side's file lock).
uint64_t part_bytes[kCatalogueSize][2][kMaxTableParts];

inline CacheSlot& Slot(int32_t ref) {
  return slots[ref - 1];
}
inline uint8_t* SlotData(int32_t ref) {
  return slot_data + size_t(ref - 1) * kCacheSlotDataSize;
}

void PushFreeSlot(int32_t ref) {
  Lock(lru_lock);
  Slot(ref).lru_next = free_slots;
  free_slots = ref;
  Unlock(lru_lock);
}

// A slot to fill: a free one, else the least recently used one taken out of its
// bucket; 0 when every slot is being filled by another thread.
int32_t TakeSlot() {
  Lock(lru_lock);
  for (;;) {
    if (free_slots != 0) {
      const int32_t ref = free_slots;
      free_slots = Slot(ref).lru_next;
      Unlock(lru_lock);
      return ref;
    }
    const int32_t victim = lru_tail;
    if (victim == 0) {
      Unlock(lru_lock);
      return 0;
    }
    CacheSlot& v = Slot(victim);
    const int32_t table = v.table_id, side = v.side;
    const uint32_t bucket = v.block & (kCacheBucketCount - 1);
    Unlock(lru_lock);
    // Bucket lock before lru_lock: wait for the victim's bucket, then check
    // that the victim is still the one noted.
    CacheBucket* buckets = tablebase_catalogue[table].bucket_table[side];
    if (buckets == nullptr) return 0;
    CacheBucket& b = buckets[bucket];
    Lock(b.lock);
    Lock(lru_lock);
    if (lru_tail == victim && v.table_id == table && v.side == side &&
        (v.block & (kCacheBucketCount - 1)) == bucket) {
      lru_tail = v.lru_prev;
      if (lru_tail != 0)
        Slot(lru_tail).lru_next = 0;
      else
        lru_head = 0;
      Unlock(lru_lock);
      if (v.bucket_prev != 0)
        Slot(v.bucket_prev).bucket_next = v.bucket_next;
      else
        b.chain = v.bucket_next;
      if (v.bucket_next != 0) Slot(v.bucket_next).bucket_prev = v.bucket_prev;
      Unlock(b.lock);
      return victim;
    }
    Unlock(b.lock);
  }
}

DecodeContext* BorrowContext() {
  Lock(context_pool_lock);
  DecodeContext* context = nullptr;
  for (DecodeContext*& entry : context_pool) {
    if (entry != nullptr) {
      context = entry;
      entry = nullptr;
      break;
    }
  }
  Unlock(context_pool_lock);
  return context;
}

void ReturnContext(DecodeContext* context) {
  Lock(context_pool_lock);
  for (DecodeContext*& entry : context_pool) {
    if (entry == nullptr) {
      entry = context;
      break;
    }
  }
  Unlock(context_pool_lock);
}

FILE* OpenPart(const char* path) {
  return fopen(path, "rb");
}

// How a miss ended.
enum ReadOutcome {
  kBlockRead,
  kFetchFailed,  // this fetch fails (no slot, no context, a block past the file)
  kPartFailed,   // the part cannot be read: it stays failed
};

// Reads block file_block of the part into the slot's data; called and returns
// with no lock held.
ReadOutcome ReadBlock(TablebaseDescriptor& table, int side, int part, uint32_t file_block,
                      int32_t ref) {
  std::atomic<int32_t>& file_lock = table.file_lock[side];
  Lock(file_lock);
  FILE*& file = table.part_file[side][part];
  if (file == nullptr) {
    const char* path = table.part_path[side][part];
    if (path == nullptr) {
      Unlock(file_lock);
      return kPartFailed;
    }
    file = OpenPart(path);
    if (file == nullptr) {
      // Give back the runtime's file handles and try once more.
      Unlock(file_lock);
      CloseTableFiles();
      Lock(file_lock);
      if (file == nullptr) file = OpenPart(path);
      if (file == nullptr) {
        Unlock(file_lock);
        return kPartFailed;
      }
    }
    if (table.part_decoder[side][part] == nullptr) {
      const off_t size = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
      if (size < 0) {
        Unlock(file_lock);
        return kPartFailed;
      }
      part_bytes[table.table_number][side][part] = uint64_t(size);
    }
  }
  uint8_t* data = SlotData(ref);
  CompressedFileDecoder* decoder = table.part_decoder[side][part];
  if (decoder != nullptr) {
    if (decoder->block_size != kCacheBlockSize) {
      Unlock(file_lock);
      return kPartFailed;
    }
    if (file_block >= uint32_t(decoder->block_count)) {
      Unlock(file_lock);
      return kFetchFailed;
    }
    DecodeContext* context = BorrowContext();
    if (context == nullptr) {
      Unlock(file_lock);
      return kFetchFailed;
    }
    int code = InitializeBlockDecoder(context, kCacheBlockSize, data);
    if (code == 0) code = LoadCompressedBlock(context, decoder, file, file_block);
    Unlock(file_lock);
    // Expansion runs outside the file lock, with this thread's own context.
    if (code == 0) code = DecodeLoadedBlock(context, decoder, context->expected_size);
    Slot(ref).valid_bytes = context->expected_size;
    ReturnContext(context);
    return code == 0 ? kBlockRead : kPartFailed;
  }
  const uint64_t offset = uint64_t(file_block) * kCacheBlockSize;
  const uint64_t size = part_bytes[table.table_number][side][part];
  if (offset >= size) {
    Unlock(file_lock);
    return kFetchFailed;
  }
  if (fseeko(file, off_t(offset), SEEK_SET) != 0) {
    Unlock(file_lock);
    return kPartFailed;
  }
  const size_t wanted = size - offset < kCacheBlockSize ? size_t(size - offset) : kCacheBlockSize;
  const size_t got = fread(data, 1, wanted, file);
  const bool failed = ferror(file) != 0;
  if (failed) clearerr(file);
  Unlock(file_lock);
  if (failed) return kPartFailed;
  if (got == 0) return kFetchFailed;
  Slot(ref).valid_bytes = int32_t(got);
  return kBlockRead;
}

}  // namespace

CacheBucket* CreateBucketTable() {
  return static_cast<CacheBucket*>(calloc(kCacheBucketCount, sizeof(CacheBucket)));
}

void FreeBucketTable(CacheBucket* buckets) {
  free(buckets);
}

int BlockCacheSlots() {
  return slot_count;
}

void CloseTableFiles() {
  if (slot_count == 0) return;
  for (int t = 1; t <= kTableCount; ++t) {
    TablebaseDescriptor& table = tablebase_catalogue[t];
    for (int side = 0; side < 2; ++side) {
      Lock(table.file_lock[side]);
      for (FILE*& file : table.part_file[side]) {
        if (file != nullptr) fclose(file);
        file = nullptr;
      }
      Unlock(table.file_lock[side]);
    }
  }
}

void ResetBlockCache() {
  if (slot_count == 0) return;
  CloseTableFiles();
  for (int32_t i = 0; i < slot_count; ++i) {
    CacheSlot& s = slots[i];
    s = CacheSlot{};
    s.lru_next = i + 1 < slot_count ? i + 2 : 0;
  }
  for (int t = 1; t <= kTableCount; ++t)
    for (CacheBucket* buckets : tablebase_catalogue[t].bucket_table)
      if (buckets != nullptr)
        for (int b = 0; b < kCacheBucketCount; ++b) {
          buckets[b].lock.store(0, std::memory_order_relaxed);
          buckets[b].chain = 0;
        }
  lru_head = lru_tail = 0;
  free_slots = 1;
}

int SizeBlockCache(void* memory, size_t size) {
  CloseTableFiles();
  lru_head = 0;
  if (size < 32 || memory == nullptr) {
    slot_count = 0;
    return 0;
  }
  // Headers first, then the data buffers: size / 8260 slots fit whatever the
  // size, since each takes exactly its counted 32 + 8228 bytes.
  size_t count = size / kCacheSlotSize;
  if (count > size_t(INT32_MAX - 1)) count = size_t(INT32_MAX - 1);
  cache_memory = static_cast<uint8_t*>(memory);
  slot_count = int32_t(count);
  slots = reinterpret_cast<CacheSlot*>(cache_memory);
  slot_data = cache_memory + count * sizeof(CacheSlot);
  ResetBlockCache();
  return 1;
}

int FetchTableByte(int table_id, int side, uint32_t block, int offset) {
  if (slot_count == 0 || table_id < 1 || table_id > kTableCount || (side & ~1) != 0 || offset < 0 ||
      offset >= kCacheBlockSize)
    return CacheFailure;
  TablebaseDescriptor& table = tablebase_catalogue[table_id];
  CacheBucket* buckets = table.bucket_table[side];
  if (buckets == nullptr) return CacheFailure;
  CacheBucket& bucket = buckets[block & (kCacheBucketCount - 1)];

  // Hit: a walk of the bucket's chain under its lock.
  Lock(bucket.lock);
  for (int32_t ref = bucket.chain; ref != 0; ref = Slot(ref).bucket_next) {
    CacheSlot& s = Slot(ref);
    if (s.block != block) continue;
    Lock(lru_lock);
    if (lru_head != ref) {
      Slot(s.lru_prev).lru_next = s.lru_next;
      if (s.lru_next != 0)
        Slot(s.lru_next).lru_prev = s.lru_prev;
      else
        lru_tail = s.lru_prev;
      s.lru_prev = 0;
      s.lru_next = lru_head;
      Slot(lru_head).lru_prev = ref;
      lru_head = ref;
    }
    Unlock(lru_lock);
    if (bucket.chain != ref) {
      Slot(s.bucket_prev).bucket_next = s.bucket_next;
      if (s.bucket_next != 0) Slot(s.bucket_next).bucket_prev = s.bucket_prev;
      s.bucket_prev = 0;
      s.bucket_next = bucket.chain;
      Slot(bucket.chain).bucket_prev = ref;
      bucket.chain = ref;
    }
    const int value = offset < s.valid_bytes ? int(int8_t(SlotData(ref)[offset])) : CacheFailure;
    Unlock(bucket.lock);
    return value;
  }
  Unlock(bucket.lock);

  // Miss: nothing is held while a slot is found and filled.
  int part = 0;
  uint32_t file_block = block;
  if (table.flags & SplitFiles) {
    part = int(block >> kBlocksPerPartShift);
    file_block = block & ((1u << kBlocksPerPartShift) - 1);
    if (part >= kMaxTableParts) return CacheFailure;
  }
  if (part_failed[table_id][side][part].load(std::memory_order_acquire)) return CacheFailure;
  const int32_t ref = TakeSlot();
  if (ref == 0) return CacheFailure;
  CacheSlot& s = Slot(ref);
  s.table_id = table_id;
  s.side = side;
  s.block = block;
  s.valid_bytes = 0;
  const ReadOutcome outcome = ReadBlock(table, side, part, file_block, ref);
  if (outcome != kBlockRead) {
    if (outcome == kPartFailed)
      part_failed[table_id][side][part].store(1, std::memory_order_release);
    PushFreeSlot(ref);
    return CacheFailure;
  }

  // Insert at the head of the use list and first in the chain.
  Lock(bucket.lock);
  Lock(lru_lock);
  s.lru_prev = 0;
  s.lru_next = lru_head;
  if (lru_head != 0)
    Slot(lru_head).lru_prev = ref;
  else
    lru_tail = ref;
  lru_head = ref;
  s.bucket_prev = 0;
  s.bucket_next = bucket.chain;
  if (bucket.chain != 0) Slot(bucket.chain).bucket_prev = ref;
  bucket.chain = ref;
  const int value = offset < s.valid_bytes ? int(int8_t(SlotData(ref)[offset])) : CacheFailure;
  Unlock(bucket.lock);
  Unlock(lru_lock);
  return value;
}

void PrepareBlockCacheForRegistration() {
  ResetBlockCache();
  CloseTableFiles();
  lru_lock.store(0);
  context_pool_lock.store(0);
  FreeDecodeContexts();
  for (auto& table : part_failed)
    for (auto& side : table)
      for (auto& flag : side) flag.store(0);
}

int ProvideDecodeContexts(uint64_t* counted_bytes) {
  for (DecodeContext*& entry : context_pool) {
    if (entry != nullptr) continue;
    if (int code = CreateDecodeContext(&entry)) return code;
    if (counted_bytes != nullptr) *counted_bytes += kDecodeContextCountedBytes;
  }
  return 0;
}

void FreeDecodeContexts() {
  for (DecodeContext*& entry : context_pool) {
    FreeDecodeContext(entry);
    entry = nullptr;
  }
}

int TablePartFailed(int table_id, int side, int part) {
  if (table_id < 0 || table_id >= kCatalogueSize || (side & ~1) != 0 || part < 0 ||
      part >= kMaxTableParts)
    return 0;
  return part_failed[table_id][side][part].load(std::memory_order_acquire);
}
