// Time allocation: turns the clocks and the time control into the target
// time and the absolute limit of the coming search.
#include <algorithm>
#include <cstdint>

#include "core/game.h"
#include "core/records.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"

namespace {

// Rows of the behind-on-time cut: when the opponent has more than factor
// times our clock, the target is divided by divisor.
struct BehindRow {
  float factor;
  int divisor;
};
// Largest factor first, since the loop stops at its first match: 9000 against our 1000 is over 8
// times, so the divisor is 24.
constexpr BehindRow kBehindRows[] = {{32.0f, 96}, {16.0f, 48}, {8.0f, 24},
                                     {4.0f, 12},  {2.0f, 6},   {1.5f, 3}};

}  // namespace

// Builds the target in steps whose order matters: a base share, bonuses, cuts for the opponent's
// clock, then overrides. Times are in hundredths of a second, and ShouldStopSearch reads the two
// limits stored at the end.
void AllocateSearchTime(int kind) {
  SharedState* s = shared;
  const int64_t engine = s->engine_clock;
  const int64_t operator_reserve = s->operator_time;
  const int64_t increment = s->increment;
  const int sudden_death = s->sudden_death;
  // Under the move-count rules the moves to the control divide the clock;
  // a count below one (which "settc" can leave) counts as the last move.
  int64_t moves = s->moves_to_control;
  if (sudden_death != 1 && moves < 1) moves = 1;
  const int64_t usable = engine - operator_reserve * moves;

  int64_t target;
  int64_t surplus = 0;
  if (sudden_death == 1 && increment != 0) {
    target = usable / 35 + increment;
    // Below 30 seconds the base is the increment alone, and below 15 seconds half of it, so it no
    // longer draws on the remaining clock.
    if (engine < 3000) target = increment;
    if (engine < 1500) target = increment / 2;
  } else if (sudden_death == 1) {
    target = engine / 40;
  } else {
    int64_t share;
    if (s->primary_moves < s->move_number)
      share = (s->secondary_time - operator_reserve * moves) / std::max(1, s->secondary_moves);
    else
      share = (s->primary_time - operator_reserve * moves) / std::max(1, s->primary_moves);
    // What is left after a full share for each move and a 10-second reserve: usable 20000, 20
    // moves and share 600 give 7000.
    surplus = usable - moves * share - 1000;
    if (surplus <= 0) surplus = 0;
    // An even split of the clock and the coming increments; it caps the target even when a surplus
    // permits a double share.
    int64_t reach = (usable + moves * increment - 1000) / moves;
    if (surplus < s->time_surplus)
      target = std::min(share, reach);
    else
      target = std::min(2 * share, reach);
  }

  // Just out of book with a real increment: spend a little more.
  if (increment > 200 && s->moves_out_of_book < 2) target = static_cast<int64_t>(target * 1.2);
  if (target < 1) target = 5;

  // Taken before the percentage, ponder and book changes, so those leave it alone. With no
  // surplus, target 300 and 13000 both usable and on the clock, the candidates are 3300, 2100 and
  // 6000, giving 2100.
  int64_t absolute =
      std::min({target + surplus / 2 + (usable - 1000) / 4, 7 * target, (engine - 1000) / 2});

  if (usage_percent != 0) target = static_cast<int64_t>(target * (1.0 + usage_percent / 100.0));
  if (modes.ponder == 0) target = 3 * target / 4;

  int64_t extra = 0;
  const int64_t percent = s->timebook_percent;
  const int64_t span = s->timebook_span;
  const int64_t out_of_book = s->moves_out_of_book;
  if (percent != 0 && out_of_book < span) {
    // The bonus shrinks with each move out of book: for 50 percent, span 10 and target 300 it is
    // 165 at move 0 and 30 at move 9.
    extra = ((percent * target + (span - out_of_book) * percent * target) / span) / 100;
    target += extra;
  }

  if (modes.tournament_mode != 1 && s->computer_opponent == 0) {
    for (const BehindRow& row : kBehindRows) {
      if (static_cast<float>(s->opponent_clock) > static_cast<float>(engine) * row.factor) {
        target /= row.divisor;
        PrintMasked(kGeneralClass, "ostrak is behind %4.1f on time, reducing by 1/%d.\n",
                    row.factor, row.divisor);
        break;
      }
    }
    // Comes on top of any row's cut above.
    if (increment == 0 && engine < s->opponent_clock && engine < 3000) {
      if (engine >= 2000)
        target = target / 2;
      else if (engine >= 1000)
        target = (target / 2) / 2;
      else
        target = 1;
    }
  }

  if (s->search_time != 0) target = absolute = s->search_time;
  // Runs after the fixed search time is applied, so that is cut too: 1000 becomes a target of 100
  // and a limit of 300.
  if (kind == 2 || s->book_search == 1) {
    target = target / 10;
    absolute = 3 * target;
  }
  // Caps the target at three average moves of the first control: 360000 for 40 moves allows 27000.
  if (sudden_death == 0 && s->search_time == 0)
    target =
        std::min(target, 3 * static_cast<int64_t>(s->primary_time) / std::max(1, s->primary_moves));

  s->time_limit = static_cast<int32_t>(target);
  s->absolute_time_limit = static_cast<int32_t>(absolute);

  if (kind != 2) {
    if (sudden_death == 0)
      PrintMasked(kGeneralClass, "              time surplus %s  ",
                  FormatClockPadded(static_cast<int>(surplus)));
    else
      PrintMasked(kGeneralClass, "              ");
    PrintMasked(kGeneralClass, "time limit %s", FormatClockCompact(static_cast<int>(target)));
    PrintMasked(kGeneralClass, " (+%s)", FormatClockCompact(static_cast<int>(extra)));
    PrintMasked(kGeneralClass, " (%s)", FormatClockCompact(static_cast<int>(absolute)));
    if (usage_percent != 0) {
      PrintMasked(kGeneralClass, "/");
      PrintMasked(kGeneralClass, "(%d)", usage_percent);
    }
    if (s->easy_move) PrintMasked(kGeneralClass, " [easy move]");
    PrintMasked(kGeneralClass, "\n");
  }

  // The divisions above can leave 0, so the stored target is raised to 1; clearing usage_percent
  // also affects later searches.
  if (s->time_limit <= 1) {
    s->time_limit = 1;
    usage_percent = 0;
  }
}
