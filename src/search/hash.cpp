// The transposition table: one table of three-entry buckets shared by all
// search threads and written without locks. Each entry's check words bind the
// position key to both data words, so that a probe rejects an entry that two
// writers left half old and half new.
#include <cstdint>

#include "evaluation/evaluation.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"

TranspositionBucket* transposition_table;
uint32_t hash_mask;
uint64_t hash_buckets;

namespace {

void* hash_memory;  // the allocation behind transposition_table

constexpr uint32_t kMoveBits = 0x1fffff;
constexpr uint32_t kValueBits = 0x1ffff;
constexpr int kMateThreatBit = 26;
constexpr int kBoundShift = 27;
constexpr int kAgeShift = 29;

// Spreads every bit of the two data words over all 64 bits, so that changing
// either word changes both check words.
inline uint64_t MixDataWords(uint32_t value_and_draft, uint32_t move_and_flags) {
  uint64_t z = (static_cast<uint64_t>(move_and_flags) << 32) | value_and_draft;
  z ^= z >> 33;
  z *= 0xff51afd7ed558ccdULL;
  z ^= z >> 33;
  z *= 0xc4ceb9fe1a85ec53ULL;
  z ^= z >> 33;
  return z;
}

inline int EntryValue(uint32_t w1) {
  return static_cast<int>(w1 & kValueBits) - 65536;
}
inline int EntryDraft(uint32_t w1) {
  return static_cast<int>(w1 >> 17);
}
inline int EntryBound(uint32_t w2) {
  return (w2 >> kBoundShift) & 3;
}
inline int EntryAge(uint32_t w2) {
  return static_cast<int>(w2 >> kAgeShift);
}

// The always-replace entry of a key: 1 + the key bit just above the index bits.
inline int AlwaysReplaceSlot(uint64_t key) {
  return (static_cast<uint32_t>(key) & (hash_mask + 1)) ? 2 : 1;
}

inline TranspositionBucket* BucketOf(uint64_t key) {
  return transposition_table + (static_cast<uint32_t>(key) & hash_mask);
}

// Mate scores count from the node that stores them; the table keeps them as
// if that node were the root.
inline int ValueToTable(int value, int ply) {
  if (value > kMateBound) return value + ply - 1;
  if (value < -kMateBound) return value - ply + 1;
  return value;
}
inline int ValueFromTable(int value, int ply) {
  if (value > kMateBound) return value - ply + 1;
  if (value < -kMateBound) return value + ply - 1;
  return value;
}

// Applies a matching entry whose draft covers depth; returns the probe result
// or -1 when the entry gives no cut-off.
inline int ApplyEntry(uint32_t w1, uint32_t w2, int ply, int* alpha, int beta) {
  int value = ValueFromTable(EntryValue(w1), ply);
  switch (EntryBound(w2)) {
    case kBoundExact:
      *alpha = value;
      return EntryDraft(w1) == kTablebaseDraft ? kHashTablebaseExact : kHashExact;
    case kBoundUpper:
      if (value <= *alpha) return kHashFailLow;
      break;
    case kBoundLower:
      if (value >= beta) return kHashFailHigh;
      break;
  }
  return -1;
}

// Reads an entry that matches the key: its move when the node has none yet,
// its mate-threat flag, and the avoid-null hint when an upper or exact bound
// of draft depth - reduction or more lies below beta. Returns ApplyEntry's
// result when the draft covers depth, else -1.
inline int ReadMatchingEntry(SearchBlock* block, const TranspositionEntry& e, int ply, int depth,
                             int reduction, int* alpha, int beta, int* mate_threat, int* hint) {
  if (block->hash_move[ply] == 0) block->hash_move[ply] = e.move_and_flags & kMoveBits;
  *mate_threat = (e.move_and_flags >> kMateThreatBit) & 1;
  int bound = EntryBound(e.move_and_flags);
  int draft = EntryDraft(e.value_and_draft);
  if ((bound == kBoundUpper || bound == kBoundExact) && draft >= depth - reduction &&
      EntryValue(e.value_and_draft) < beta)
    *hint = kHashAvoidNull;
  if (draft >= depth) return ApplyEntry(e.value_and_draft, e.move_and_flags, ply, alpha, beta);
  return -1;
}

}  // namespace

void SealHashEntry(TranspositionEntry* entry, uint64_t key, uint32_t value_and_draft,
                   uint32_t move_and_flags) {
  uint64_t check = key ^ MixDataWords(value_and_draft, move_and_flags);
  entry->value_and_draft = value_and_draft;
  entry->move_and_flags = move_and_flags;
  entry->check_low = static_cast<uint32_t>(check);
  entry->check_high = static_cast<uint32_t>(check >> 32);
}

uint64_t HashEntryKey(const TranspositionEntry* entry) {
  uint64_t check = (static_cast<uint64_t>(entry->check_high) << 32) | entry->check_low;
  return check ^ MixDataWords(entry->value_and_draft, entry->move_and_flags);
}

int HashEntryMatches(const TranspositionEntry* entry, uint64_t key) {
  // One copy of the entry is checked and used, so that a concurrent writer
  // cannot change it between the test and the use.
  return HashEntryKey(entry) == key;
}

namespace {

void UseHashMemory(void* memory, uint64_t buckets) {
  hash_memory = memory;
  uintptr_t at = (reinterpret_cast<uintptr_t>(hash_memory) + 15) & ~uintptr_t(15);
  transposition_table = reinterpret_cast<TranspositionBucket*>(at);
  hash_buckets = buckets;
  hash_mask = static_cast<uint32_t>(buckets - 1);
}

}  // namespace

void AllocateHashTable(uint64_t buckets) {
  if (hash_memory) ReleasePages(hash_memory);
  UseHashMemory(AllocatePages(buckets * sizeof(TranspositionBucket) + 15), buckets);
}

int TryAllocateHashTable(uint64_t buckets) {
  void* memory = TryAllocatePages(buckets * sizeof(TranspositionBucket) + 15);
  if (memory == nullptr) return 0;
  if (hash_memory) ReleasePages(hash_memory);
  UseHashMemory(memory, buckets);
  return 1;
}

uint64_t HashBucketsForMemory(uint64_t bytes) {
  uint64_t most = bytes / sizeof(TranspositionBucket);
  uint64_t buckets = 0;
  for (int s = 1; s < 32; s++) {
    if ((uint64_t(1) << s) > most) break;
    buckets = uint64_t(1) << s;
  }
  return buckets;
}

int ProbeHashTable(SearchBlock* block, int ply, int depth, int wtm, int* alpha, int beta,
                   int* mate_threat) {
  Position& pos = block->pos;
  block->hash_move[ply] = 0;
  int pieces = wtm ? pos.white_pieces : pos.black_pieces;
  int reduction = (depth >= 25 && pieces >= 10) ? null_reduction_max : null_reduction_min;
  uint64_t key = TableKey(pos.hash_key, wtm);
  TranspositionBucket* bucket = BucketOf(key);
  int hint = kHashMiss;

  // The depth-preferred entry first, then the always-replace one.
  TranspositionEntry e = bucket->entry[0];
  if (HashEntryMatches(&e, key)) {
    int result =
        ReadMatchingEntry(block, e, ply, depth, reduction, alpha, beta, mate_threat, &hint);
    if (result >= 0) return result;
  }
  e = bucket->entry[AlwaysReplaceSlot(key)];
  if (HashEntryMatches(&e, key)) {
    int result =
        ReadMatchingEntry(block, e, ply, depth, reduction, alpha, beta, mate_threat, &hint);
    if (result >= 0) return result;
  }
  return hint;
}

void StoreHashEntry(SearchBlock* block, int ply, int depth, int wtm, int bound, int value,
                    int mate_threat) {
  Move move = 0;
  if (bound == kBoundExact) {
    if (block->pv[ply].pathl >= ply) move = block->pv[ply].path[ply];
  } else if (bound == kBoundLower) {
    move = block->curmv[ply];
  }
  int age = shared->transposition_age;
  uint32_t w2 = (static_cast<uint32_t>(mate_threat + 2 * bound + 8 * age) << 26) | move;
  uint32_t w1 = (static_cast<uint32_t>(depth) << 17) +
                static_cast<uint32_t>(ValueToTable(value, ply) + 65536);
  uint64_t key = TableKey(block->pos.hash_key, wtm);
  TranspositionBucket* bucket = BucketOf(key);

  TranspositionEntry e0 = bucket->entry[0];
  int old_age = EntryAge(e0.move_and_flags);
  if ((old_age == 0 || old_age == age) && depth < EntryDraft(e0.value_and_draft)) {
    SealHashEntry(&bucket->entry[AlwaysReplaceSlot(key)], key, w1, w2);
    return;
  }
  TranspositionEntry fresh;
  SealHashEntry(&fresh, key, w1, w2);
  if (fresh.check_low != e0.check_low || fresh.check_high != e0.check_high) {
    // The displaced entry moves to the always-replace entry of its own key.
    bucket->entry[AlwaysReplaceSlot(HashEntryKey(&e0))] = e0;
  }
  bucket->entry[0] = fresh;
}

void StorePvMoveInHash(SearchBlock* block, int ply, int wtm) {
  Move move = block->pv[ply].path[ply];
  uint64_t key = TableKey(block->pos.hash_key, wtm);
  TranspositionBucket* bucket = BucketOf(key);
  TranspositionEntry* target = &bucket->entry[0];
  TranspositionEntry e = *target;
  if (!HashEntryMatches(&e, key) || EntryAge(e.move_and_flags) == 0) {
    target = &bucket->entry[AlwaysReplaceSlot(key)];
    e = *target;
    if (!HashEntryMatches(&e, key)) {
      SealHashEntry(target, key, 65536,
                    (static_cast<uint32_t>(8 * shared->transposition_age) << 26) | move);
      return;
    }
  }
  SealHashEntry(target, key, e.value_and_draft, (e.move_and_flags & ~kMoveBits) | move);
}

void ClearHashTables() {
  shared->transposition_age = 0;
  for (uint64_t b = 0; b < hash_buckets; b++) {
    for (TranspositionEntry& e : transposition_table[b].entry) {
      e.value_and_draft = 0;
      e.move_and_flags = 7u << kAgeShift;
      e.check_low = 0;
      e.check_high = 0;
    }
  }
  if (pawn_hash_table) ClearPawnHashTable();
}

void AgeHashEntries(int clear_pawn_table) {
  for (uint64_t b = 0; b < hash_buckets; b++) {
    for (TranspositionEntry& e : transposition_table[b].entry) {
      uint64_t key = HashEntryKey(&e);
      uint32_t w1 = (e.value_and_draft & ~kValueBits) | 65536;
      uint32_t w2 = e.move_and_flags & ~(3u << kBoundShift);
      SealHashEntry(&e, key, w1, w2);
    }
  }
  if (clear_pawn_table && pawn_hash_table) ClearPawnHashTable();
  shared->block[0]->pawn_entry.key = 0;
}
