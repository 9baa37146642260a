// The search's settings, made by commands: the limits of one search, the
// tuning of extensions and reductions, and the solutions a test suite asks for.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/types.h"

// Limits set by "sd", "sn" and "search"; 0 for none.
struct SearchLimits {
  int search_depth_limit = 0;
  // "sn" runs during a search, while the helper threads test the limit.
  std::atomic<uint64_t> search_node_limit{0};
  Move restricted_root_move = 0;
};
extern SearchLimits limits;
void ResetSearchLimits();

// Extensions and reductions, in quarter plies.
extern int check_extension, one_reply_extension, mate_threat_extension;
extern int null_reduction_min, null_reduction_max;
extern int reduce_min_depth, reduce_history_limit, reduce_amount;
extern int swindle_mode;   // "swindle": a root that is a table draw is searched without tables
extern int usage_percent;  // "usage": time used up front, percent more or less
extern int trace_depth;
extern int draw_score;  // "drawscore": the value of a draw for the engine

// Test suites: the moves that solve the position (or that it must avoid)
// and the test-suite "exitcnt" setting, read by the search's stop rules.
extern Move solution_moves[10];
extern int solution_count, avoid_solutions, exitcnt;
