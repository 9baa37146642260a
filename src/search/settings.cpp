/*
 * Defines the search settings with their starting values; the reset lifts only the limits and
 * leaves tuning and solutions alone.
 */
#include "search/settings.h"

SearchLimits limits;

void ResetSearchLimits() {
  limits.search_depth_limit = 0;
  limits.search_node_limit = 0;
  limits.restricted_root_move = 0;
}

int check_extension = 4, one_reply_extension = 3, mate_threat_extension = 3;
// In quarter plies, 12 to 16 is 3 to 4 full plies.
int null_reduction_min = 12, null_reduction_max = 16;
int reduce_min_depth = 4, reduce_history_limit = 60, reduce_amount = 4;
int swindle_mode = 1, usage_percent, trace_depth;
int draw_score = 1;

Move solution_moves[10];
int solution_count, avoid_solutions, exitcnt = 99;
