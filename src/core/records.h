// The search's two records: the process-wide SharedState and the per-context
// SearchBlock, with the small records kept inside them.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/pawn_entry.h"
#include "core/types.h"

constexpr int kMaxRootMoves = 256;
constexpr int kMaxThreads = 2;  // search threads in this build, the main thread included
constexpr int kBlocksPerThread = 64;
constexpr int kMoveListSize = 5120;

// Status bits of a root move.
constexpr int kRootPicked = 0x80;       // picked in this iteration
constexpr int kRootAlternative = 0x40;  // a serious alternative to the best move
constexpr int kRootFailLow1 = 0x01, kRootFailLow2 = 0x02, kRootFailLow3 = 0x04;
constexpr int kRootFailHigh1 = 0x08, kRootFailHigh2 = 0x10, kRootFailHigh3 = 0x20;

struct RootMove {
  uint64_t nodes;  // nodes spent on the move in the current iteration
  Move move;
  uint8_t status;
};

// The status bits of a root move while a search runs: the threads of a root
// split point write them under the root block's lock, and the time check and
// the progress lines read them without it. Each bit stands on its own, so
// relaxed atomic accesses are enough.
inline uint8_t LoadRootStatus(const RootMove& entry) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(entry.status))
      .load(std::memory_order_relaxed);
}
inline void StoreRootStatus(RootMove& entry, uint8_t status) {
  std::atomic_ref<uint8_t>(entry.status).store(status, std::memory_order_relaxed);
}
inline void SetRootStatusBits(RootMove& entry, uint8_t bits) {
  std::atomic_ref<uint8_t>(entry.status).fetch_or(bits, std::memory_order_relaxed);
}
inline void ClearRootStatusBits(RootMove& entry, uint8_t bits) {
  std::atomic_ref<uint8_t>(entry.status)
      .fetch_and(static_cast<uint8_t>(~bits), std::memory_order_relaxed);
}

struct PrincipalVariation {
  Move path[kMaxPly + 1];  // path[p] is the move at ply p
  uint8_t path_end;        // 0 searched, 1 ended in a hash hit, 2 ended in a tablebase hit
  uint8_t pathl;           // index of the last move of the line
  uint8_t path_depth;      // iteration in which the line was stored
};

// Move-selection phases. next_status[ply].phase is the step the selection
// takes next; phase[ply] is the phase the current move came from.
constexpr int kPhaseNoMove = 0;            // no move left
constexpr int kPhaseHashMove = 1;          // the transposition table's move
constexpr int kPhaseGenerateCaptures = 2;  // generate and order the captures
constexpr int kPhaseGoodCaptures = 3;      // captures that do not lose material
constexpr int kPhaseKiller1 = 4;
constexpr int kPhaseKiller2 = 5;
constexpr int kPhaseGenerateQuiet = 6;  // generate the quiet moves
constexpr int kPhaseOrderEvasions = 7;  // order the check evasions
constexpr int kPhaseFirstHistory = 8;   // the quiet move with the best history counter
constexpr int kPhaseHistory = 9;        // the next best by history, up to four in all
constexpr int kPhaseRemaining = 10;     // everything left, in list order
constexpr int kPhaseRootMove = 11;      // a move of the root move list

constexpr int kRankedMoves = 4;  // the history phase takes at most four moves

struct NextStatus {
  int32_t phase;      // the next selection step: kPhaseHashMove..kPhaseRemaining
  int32_t remaining;  // count used by the capture and history phases
  Move* next;         // next move to look at in move_list
  // The history phase's ranking of the quiet moves: the best ones by their
  // counters, best first (null past the last one with a counter), the next
  // to take, and the thread's count of counter changes it was made at.
  Move* ranked[kRankedMoves];
  int32_t ranked_next;
  const uint64_t* ranked_counter;
  uint64_t ranked_stamp;
};

// A spin lock on a 32-bit word.
typedef std::atomic<int32_t> SpinLockWord;

struct alignas(128) SearchBlock {
  Position pos;
  uint64_t saved_hash_key[kPlyStates];
  uint64_t repetition_list[kRepetitionSize];
  Bitboard all_pawns;
  uint64_t nodes_searched;
  uint64_t saved_pawn_hash_key[kPlyStates];
  PawnHashEntry pawn_entry;
  PlyState ply_state[kPlyStates];
  NextStatus next_status[kMaxPly + 1];
  PrincipalVariation pv[kMaxPly + 1];
  int32_t rep_index;
  Move curmv[kMaxPly + 2];
  Move hash_move[kMaxPly + 2];
  Move* last[kMaxPly + 2];
  int32_t fail_highs, fail_high_firsts, evaluations;
  int32_t egtb_probes, egtb_hits;
  int32_t check_extensions_done, one_reply_extensions_done, mate_extensions_done;
  int32_t reduction_candidates, reductions_done;
  Move killers[kMaxPly + 1][2];
  Move move_list[kMoveListSize];
  int32_t sort_value[kMaxRootMoves];
  uint8_t in_check[kMaxPly + 2];
  uint8_t phase[kMaxPly + 2];
  int32_t search_value;
  int32_t white_shelter_defects, black_shelter_defects, white_tropism, black_tropism, endgame;
  int32_t root_move_index;
  SpinLockWord block_lock;
  int32_t thread_id;
  std::atomic<int8_t> stop;
  char root_move_text[16];
  char remaining_moves_text[16];
  SearchBlock* children[kMaxThreads];
  SearchBlock* parent;
  std::atomic<int32_t> nprocs;
  int32_t split_alpha, split_beta, split_value, split_wtm, split_depth, split_ply,
      split_mate_threat;
  // The move that refuted a split node, passed back at the merge so that the
  // owner stores it as the hash move and gives it the history bonus.
  Move split_refutation;
  int32_t in_use;
};

// Marks a free split block in `parent` and a helper's order to leave in `thread_work`.
inline SearchBlock* const kNoParent = reinterpret_cast<SearchBlock*>(-1);
inline SearchBlock* const kThreadLeave = reinterpret_cast<SearchBlock*>(-1);

// Two 64-byte cache lines, the unit that adjacent-line prefetching moves.
constexpr size_t kCacheLinePair = 128;

struct SharedState {
  std::atomic<int32_t> time_abort;
  std::atomic<int32_t> abort_search;
  int32_t iteration_depth;
  int32_t root_alpha;
  int32_t root_beta;
  // Written under root_lock by the thread that finds a better root move, read
  // without the lock by the time check of the main thread.
  std::atomic<int32_t> root_value;
  int32_t root_wtm;
  int32_t last_root_value;
  RootMove root_moves[kMaxRootMoves];
  int32_t root_move_count;
  std::atomic<int32_t> easy_move;  // cleared by any thread that changes the best move
  int32_t time_limit;
  int32_t absolute_time_limit;
  int32_t search_time;
  int32_t next_progress_time;
  std::atomic<int32_t> quit_threads;
  int32_t cycle_start_time;
  int32_t move_entered_time;
  int32_t search_start_time;
  int32_t search_end_time;
  int32_t search_clock_start;
  int32_t search_clock_now;
  int32_t stats_clock_start;
  int32_t stats_elapsed;
  SearchBlock* block[1 + kMaxThreads * kBlocksPerThread];
  std::atomic<SearchBlock*> thread_work[kMaxThreads];
  // What the threads write often lives apart from what every thread reads at
  // every node: the locks, the split counters and the main thread's node
  // countdown each start a line pair of their own (the prefetcher fetches
  // 64-byte lines in pairs), so that a write does not take the line of the
  // history tables, the idle count or the search settings from the readers.
  alignas(kCacheLinePair) SpinLockWord split_lock;
  SpinLockWord output_lock;
  SpinLockWord root_lock;
  alignas(kCacheLinePair) uint32_t history[2][4096];
  uint32_t history_success[2][4096];
  uint32_t history_tried[2][4096];
  alignas(kCacheLinePair) int32_t splits;
  int32_t split_aborts;
  int32_t max_blocks_used;
  int32_t split_in_progress;
  alignas(kCacheLinePair) std::atomic<int32_t> idle_threads;
  int32_t helpers_started;
  std::atomic<int32_t> threads_ready;
  int32_t engine_wtm;
  int32_t nps_average;
  int32_t nodes_between_checks;
  int32_t nps_last;
  alignas(kCacheLinePair) int32_t check_countdown;  // written by thread 0 at every node
  alignas(kCacheLinePair) int32_t transposition_age;
  int32_t thinking;
  std::atomic<int32_t> pondering;  // cleared by the main thread on a ponder hit
  int32_t puzzling;
  int32_t book_search;
  int32_t trojan_check;
  int32_t computer_opponent;
  int32_t display_mask;
  // "mt" runs in the main loop while a helper that has just started waits
  // for the others to count in.
  std::atomic<int32_t> max_threads;
  int32_t smp_min_depth;
  int32_t smp_group_size;
  int32_t smp_root_split;
  int32_t noise_level;
  // The time-control block: eleven consecutive fields, times in centiseconds.
  int32_t primary_moves;
  int32_t primary_time;
  int32_t engine_clock;
  int32_t opponent_clock;
  int32_t moves_to_control;
  int32_t secondary_moves;
  int32_t secondary_time;
  int32_t increment;
  int32_t sudden_death;
  int32_t operator_time;
  int32_t time_surplus;
  int32_t draw_value[2];
  char report_text[512];
  int32_t report_depth;
  int32_t move_number;
  int32_t noise_passed;
  int32_t moves_out_of_book;
  int32_t timebook_percent;
  int32_t timebook_span;
};

// The one process-wide record; block 0 is shared->block[0].
extern SharedState* shared;

// Raises the abort and quit flags and ends the process with the code.
[[noreturn]] void StopSearchAndExit(int code);

inline SearchBlock* RootBlock() {
  return shared->block[0];
}
