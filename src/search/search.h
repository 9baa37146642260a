// The search's public prototypes: transposition table, move selection and
// history counters, node and quiescence search, root move list, stop test and
// split points. Every function takes the SearchBlock it works in first.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/scores.h"

// ---------------------------------------------------------------------------
// Scores and depths.
constexpr int kTablebaseDraft = 32000;  // draft of an entry taken from a tablebase

// A move is quiet when it neither captures nor promotes.
inline bool IsQuietMove(Move m) {
  return (m & 0x1f8000u) == 0;
}

// ---------------------------------------------------------------------------
// Transposition table (hash.cpp).
//
// Word 1: bits 0-16 value + 65536, bits 17-31 draft (quarter plies).
// Word 2: bits 0-20 move, bit 26 mate threat, bits 27-28 bound type
// (0 none, 1 lower, 2 upper, 3 exact), bits 29-31 age.
// Words 3 and 4 hold the table key XOR a mix of both data words, so that an
// entry assembled from halves of two different stores fails its check.
struct TranspositionEntry {
  uint32_t value_and_draft;
  uint32_t move_and_flags;
  uint32_t check_low;
  uint32_t check_high;
};
static_assert(sizeof(TranspositionEntry) == 16, "a transposition entry is 16 bytes");

// Entry 0 prefers depth; entries 1 and 2 are always replaced.
struct TranspositionBucket {
  TranspositionEntry entry[3];
};
static_assert(sizeof(TranspositionBucket) == 48, "a transposition bucket is 48 bytes");

constexpr int kBoundNone = 0, kBoundLower = 1, kBoundUpper = 2, kBoundExact = 3;

// Probe results.
constexpr int kHashMiss = 0, kHashFailHigh = 1, kHashFailLow = 2, kHashExact = 3;
constexpr int kHashAvoidNull = 4, kHashTablebaseExact = 5;

extern TranspositionBucket* transposition_table;
extern uint32_t hash_mask;     // bucket count - 1
extern uint64_t hash_buckets;  // bucket count (a power of two)

// Replaces the table by one of `buckets` buckets (a power of two, at least 2)
// from the page allocator; the new table is zero-filled, not cleared.
void AllocateHashTable(uint64_t buckets);
// The same, but when the memory cannot be had it returns 0 and keeps the old
// table; 1 when the new table is in place.
int TryAllocateHashTable(uint64_t buckets);
// Largest bucket count 2^s (1 <= s < 32) with 2^s * 48 <= bytes; 0 when none.
uint64_t HashBucketsForMemory(uint64_t bytes);

// The key under which the table files a position: hash_key, inverted for Black.
inline uint64_t TableKey(uint64_t hash_key, int wtm) {
  return wtm ? hash_key : ~hash_key;
}
// Starts loading the bucket that a position will probe, so that the probe a
// little later finds it in the cache; both of its cache lines are asked for.
inline void PrefetchHashBucket(uint64_t hash_key, int wtm) {
  const char* bucket = reinterpret_cast<const char*>(
      transposition_table + (static_cast<uint32_t>(TableKey(hash_key, wtm)) & hash_mask));
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + sizeof(TranspositionBucket) - 1);
}
// Writes an entry's data words and the check words that bind them to key.
void SealHashEntry(TranspositionEntry* entry, uint64_t key, uint32_t value_and_draft,
                   uint32_t move_and_flags);
// The key an entry was sealed with (meaningful only for an intact entry).
uint64_t HashEntryKey(const TranspositionEntry* entry);
// 1 when the entry is intact and belongs to key.
int HashEntryMatches(const TranspositionEntry* entry, uint64_t key);

int ProbeHashTable(SearchBlock* block, int ply, int depth, int wtm, int* alpha, int beta,
                   int* mate_threat);
void StoreHashEntry(SearchBlock* block, int ply, int depth, int wtm, int bound, int value,
                    int mate_threat);
void StorePvMoveInHash(SearchBlock* block, int ply, int wtm);
void ClearHashTables();
void AgeHashEntries(int clear_pawn_table);

// ---------------------------------------------------------------------------
// Move ordering shared by move selection and the quiescence search.

// Piece values for capture ordering, by piece kind.
constexpr int kOrderValue[8] = {0, 100, 300, 40000, 0, 300, 500, 900};

// Sorts moves[0..count) by keys[0..count), highest key first; equal keys keep
// their order.
inline void SortMovesByKey(Move* moves, int32_t* keys, int count) {
  for (int i = 1; i < count; i++) {
    Move m = moves[i];
    int32_t k = keys[i];
    int j = i - 1;
    while (j >= 0 && keys[j] < k) {
      moves[j + 1] = moves[j];
      keys[j + 1] = keys[j];
      j--;
    }
    moves[j + 1] = m;
    keys[j + 1] = k;
  }
}

// ---------------------------------------------------------------------------
// Move selection and history counters (select.cpp).
int SelectMoveByPhase(SearchBlock* block, int ply, int wtm);
int SelectEvasionByPhase(SearchBlock* block, int ply, int wtm);
// A guess at the move the next selection call of a node not in check will
// return, without changing anything; 0 where the next move is not known yet.
// For prefetching only.
Move PeekNextMove(const SearchBlock* block, int ply, int wtm);
void UpdateHistoryRatios(SearchBlock* block, int wtm, const Move* moves, int count);
void AddHistoryBonus(SearchBlock* block, int ply, int depth, int wtm, Move move);

// ---------------------------------------------------------------------------
// Node search (search.cpp), quiescence search (quiesce.cpp) and the root
// move list (root_moves.cpp).
int SearchNode(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply, int do_null);
int DecideExtensionOrReduction(SearchBlock* block, int wtm, int ply, int depth, int mate_threat);
int SearchQuiescence(SearchBlock* block, int alpha, int beta, int wtm, int ply);
void PrepareRootMoves(int wtm);

// A search context is abandoned once the search is aborted or a sibling at
// a split point above it has failed high: its values are then worthless.
inline bool Abandoned(const SearchBlock* block) {
  return shared->abort_search.load(std::memory_order_relaxed) ||
         block->stop.load(std::memory_order_relaxed);
}

// When a later move whose null-window search beat alpha gets a second
// null-window search at the full depth less one ply, before the full-window
// re-search. The node's own move loop and the split point's loop keep two
// different rules on purpose: the node loop only checks a move it reduced by
// its history, while a split point also checks a move that futility shortened
// by a further ply. Each is the rule that its search's node counts and
// results rest on (the one-thread bench signature rests on the node loop's),
// so making them alike changes what the search finds.
enum class DeeperCheck {
  kAfterHistoryReduction,  // the node's own loop: only when the extension is negative
  kAfterAnyShortening,     // split points: whenever the search ran below depth - 4
};

// Searches a later move of a node (any but the first), already made at ply,
// with the extension (or negative reduction) chosen for it: a null-window
// search around alpha, cut to quiescence or shortened by futility far below
// alpha, the deeper check that `rule` asks for, and a full-window re-search
// when the value falls inside the window. Returns the value; the caller tests
// Abandoned before it uses it.
int SearchLaterMove(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply,
                    int extension, DeeperCheck rule);

// Saves the line that ends at this node with end kind 0 (search), 1 (hash
// hit) or 2 (tablebase hit) into record ply - 1.
void SavePrincipalVariation(SearchBlock* block, int ply, int end_kind);
// Copies record ply's line into record ply - 1 behind the parent's move.
void BackUpPrincipalVariation(SearchBlock* block, int ply);

// Search globals, defined in root_moves.cpp: the largest TotalPieces at which the
// tree probes tablebases in this search (set by the driver), whether the root
// is a tablebase draw, and whether a won tablebase root still waits for a
// confirming probe.
extern int tablebase_limit;
extern int root_is_tablebase_draw;
extern int tablebase_root_unconfirmed;

// ---------------------------------------------------------------------------
// Stop test (stops.cpp) and split points (split.cpp).
int ShouldStopSearch(SearchBlock* block, int stop_ok);
int TrySplitNode(SearchBlock* block);

// ---------------------------------------------------------------------------
// Iterative deepening driver (iterate.cpp).
//
// kind: 1 normal search, 2 the short search for a move to ponder, 4 annotation.
// root_list_given: the caller has already filled root_moves. Returns the value
// from wtm's view; the best line is the root block's pv record 0.
int DeepenSearch(int wtm, int kind, int root_list_given);
// 1 when move is a legal move of the block's position at ply (0 for move 0).
int IsMoveLegal(SearchBlock* block, int ply, int wtm, Move move);
// Sets trojan_check from the board and ages the table when the flag changed
// or the fifty-move counter is high.
void SetTrojanCheckAndClearHash(SearchBlock* block);
// Nodes between two input and time checks of the main thread, from the
// measured speed, the thread count and the target time.
int ComputeCheckInterval(int nps, int threads, int time_limit, int analysis);
// With a fixed time per move (search_time > 0, centiseconds): the interval,
// at most the nodes one thread searches at nps in a twentieth of that time
// (at least 1). Without one the interval is returned unchanged.
int LimitCheckIntervalToFixedTime(int interval, int nps, int threads, int search_time);
// Records a fail of the root window for the iteration's value and widens the
// window (root_alpha, root_beta) for the re-search: 1 fail high, -1 fail low,
// 0 when the value lies inside and no re-search is needed.
int WidenRootWindow(int value);

// ---------------------------------------------------------------------------
// Root search and stop rules (root.cpp).
int SearchAtRoot(SearchBlock* block, int alpha, int beta, int wtm, int depth);
int PickRootMove(SearchBlock* block, SearchBlock* text_block, int wtm);
void PromoteBestRootMove(SearchBlock* block, int value, int beta);
int CanSplitAtRoot();
// Prints the console line of the root move being searched from the texts of
// text_block (stops.cpp); the caller holds output_lock.
void PrintRootProgressLine(SearchBlock* text_block);

// ---------------------------------------------------------------------------
// Time allocation (time.cpp): fills time_limit and absolute_time_limit.
void AllocateSearchTime(int kind);

// ---------------------------------------------------------------------------
// Search reports (report.cpp).
//
// kind 5 end of an iteration, 6 a new best root move.
void ShowVariation(SearchBlock* block, int kind, int wtm, int time, int value,
                   PrincipalVariation* pv);
// kind 1 mate announcement, 2 search summary, 4 text alone, 5 and 6 as above.
void PostSearchReport(int kind, int wtm, int depth, int time, int value, uint64_t nodes, int hits,
                      const char* text);
void ShowSearchProgress(SearchBlock* block, int first, int indent, int last);
// The lines shown when the root window fails high or low.
void ShowFailHigh(SearchBlock* block, int wtm);
void ShowFailLow(SearchBlock* block, int wtm);
