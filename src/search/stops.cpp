// The time check of the search and the progress line of the root moves.
#include <cstdio>

#include "core/game.h"
#include "core/records.h"
#include "platform/platform.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"

// Decides, when the search asks, whether it must end now, and shows the root move being searched
// on a single self-overwriting line. ShouldStopSearch only returns a verdict; its caller raises
// the abort. It compares elapsed hundredths of a second with time_limit and absolute_time_limit in
// the shared state, so time allocation has to run first, and it stretches the time when the root
// score drops. The display is printed from inside that check, under output_lock.
void PrintRootProgressLine(SearchBlock* text_block) {
  SharedState* s = shared;
  s->search_clock_now = GetTimeCentiseconds();
  const char* clock = FormatClockPadded(s->search_clock_now - s->search_clock_start);
  if (s->pondering)
    std::printf("               %2i   %s%7s?  ", s->iteration_depth, clock,
                text_block->remaining_moves_text);
  else
    std::printf("               %2i   %s%7s*  ", s->iteration_depth, clock,
                text_block->remaining_moves_text);
  if ((s->display_mask & (kMovesClass | kMoveNumbersBit)) == (kMovesClass | kMoveNumbersBit)) {
    std::printf("%d. ", s->move_number);
    if (!s->root_wtm) std::printf("... ");
  }
  std::printf("%s      \r", text_block->root_move_text);
  // The line ends in a carriage return, not a newline, so without the flush it could stay in the
  // buffer.
  std::fflush(stdout);
}

int ShouldStopSearch(SearchBlock* block, int stop_ok) {
  SharedState* s = shared;
  if (limits.search_node_limit && block->nodes_searched > limits.search_node_limit) return 1;
  if (s->root_move_count == 1 && !s->book_search && !modes.annotating && !s->pondering &&
      s->iteration_depth > 4)
    return 1;

  int picked = 0;
  for (int i = 0; i < s->root_move_count; i++)
    if (LoadRootStatus(s->root_moves[i]) & kRootPicked) picked++;
  if (picked == 1) stop_ok = 1;  // still inside the first root move
  // The two rules above hold at any depth; the clock counts only from iteration 3.
  if (s->iteration_depth <= 2) return 0;

  const int elapsed = static_cast<int>(GetTimeCentiseconds() - s->search_clock_start);
  if (block->nodes_searched > static_cast<uint64_t>(s->noise_level) &&
      (s->display_mask & kMovesClass) && elapsed > s->next_progress_time) {
    Lock(s->output_lock);
    PrintRootProgressLine(block);
    Unlock(s->output_lock);
    // Moves on to the next 15-second mark: 1620 gives 3000.
    s->next_progress_time = (elapsed / 1500) * 1500 + 1500;
  }
  if (s->pondering || modes.analyze_mode) return 0;
  if (elapsed > s->absolute_time_limit) return 1;

  // Widened in 64 bits so that large targets cannot overflow the products.
  const int64_t e = elapsed;
  const int64_t target = s->time_limit;
  // An easy move needs a third of the target: 900 stops at 300.
  if (s->easy_move && s->search_time == 0 && target > 100 && e >= target / 3) return 1;
  if (e < target) return 0;
  if (s->search_time) return 1;

  const int value = s->root_value;
  const int last = s->last_root_value;
  const bool low =
      (LoadRootStatus(s->root_moves[0]) & (kRootFailLow1 | kRootFailLow2 | kRootFailLow3)) != 0;
  if (value == s->root_alpha && !low && picked == 1) return 1;
  if ((value >= last - 24 && !low) || (value > 350 && value >= last - 50))
    return e > 2 * target ? 1 : stop_ok;

  // The score dropped: spend more time while the clock allows it.
  const int64_t clock = s->engine_clock;
  // Allows up to 2.5 times the target while over 5 seconds of clock would remain: a target of 400
  // runs to 1000.
  if (2 * e < 5 * target && e + 500 < clock) return 0;
  if ((value >= last - 67 && !low) || value > 550) return stop_ok;
  if (e < 7 * target && e + 500 < clock) return 0;
  return 1;
}
