// Clocks, time controls and search limits.
#include "driver/clocks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "core/records.h"
#include "driver/commands.h"
#include "driver/input.h"
#include "driver/numbers.h"
#include "driver/settings.h"
#include "position/position.h"
#include "search/search.h"
#include "search/settings.h"

namespace {

// The ranges of the clock and time-control arguments. A clock holds at most
// 100,000 minutes (6e8 centiseconds), so that a clock plus a control plus an
// increment still fits in a 32-bit field.
constexpr int kMaxMinutes = 100000;
constexpr int kMaxSeconds = kMaxMinutes * 60;
constexpr int kMaxCentiseconds = kMaxSeconds * 100;
constexpr int kMaxMoves = 100000;
// Clock text is held at this value, beyond every range above, while it is
// read, so that a long digit run cannot wrap.
constexpr int64_t kClockTextCap = 1000000000;

void LogClock(const char* format, int centiseconds) {
  if (log_file == nullptr) return;
  std::fprintf(log_file, format, FormatClockPadded(centiseconds));
  std::fflush(log_file);
}

void PrintControlLine() {
  if (shared->sudden_death == 1)
    PrintMasked(kGeneralClass, "Sudden-death time control in effect\n");
  else
    PrintMasked(kGeneralClass, "%d moves to next time control (Ostrak)\n",
                shared->moves_to_control);
}

// "hash=..." or "hashp=..." run as a command line.
void RunSizeCommand(const char* word, uint64_t bytes) {
  char line[64];
  std::snprintf(line, sizeof line, "%s=%" PRIu64 "\n", word, bytes);
  // ExecuteCommand splits this text into the shared args and nargs, so the caller must have
  // finished with its own arguments by now. The "=" is a delimiter there: "hash=1048576" arrives
  // as the words "hash" and "1048576".
  SetInputLine(line);
  ExecuteCommand(RootBlock());
}

// Sizes the hash tables for the time of the engine's next move.
void SizeTablesForLevel() {
  // The time limit read on the next line has to belong to the control just set, so the allocation
  // comes first.
  AllocateSearchTime(1);
  const uint64_t seconds = shared->time_limit > 0 ? shared->time_limit / 100 : 0;
  // The division comes before the multiplication, so the target is a multiple of 32 until a limit
  // replaces it. With 10 seconds and 1,000,000 nodes per second: 10,000,000 / 16 = 625,000, times
  // 32 gives 20,000,000 bytes.
  uint64_t target = 32 * ((seconds * adaptive_nps) / 16);
  if (target < adaptive_hash_min) target = adaptive_hash_min;
  if (target > adaptive_hash_max) target = adaptive_hash_max;
  RunSizeCommand("hash", target);
  // The pawn table follows the size the hash table has after the command, not the target asked
  // for, so this must come after the "hash" line has run.
  const uint64_t allocated = hash_buckets * sizeof(TranspositionBucket);
  uint64_t pawn = adaptive_pawn_min;
  // With no span between the two table limits the pawn table takes its least.
  if (allocated >= adaptive_hash_min && adaptive_hash_max > adaptive_hash_min) {
    const float span =
        static_cast<float>(adaptive_pawn_max) - static_cast<float>(adaptive_pawn_min);
    // Places the pawn table between its limits at the same fraction as the hash table between its
    // own. With a hash of 16M in a range of 8M to 40M the fraction is 8/32, so a pawn range of 1M
    // to 5M gives 2M.
    const float size = static_cast<float>(adaptive_pawn_min) +
                       span * static_cast<float>(allocated - adaptive_hash_min) /
                           static_cast<float>(adaptive_hash_max - adaptive_hash_min);
    pawn = size > static_cast<float>(adaptive_pawn_min) ? static_cast<uint64_t>(size)
                                                        : adaptive_pawn_min;
  }
  RunSizeCommand("hashp", pawn);
}

// Prints the primary and secondary control and the increment.
void PrintTimeControl() {
  // The times must still be minutes times 100 here, which is why the prints divide by 100.
  // CommandTime turns them into centiseconds only after this call.
  SharedState* s = shared;
  if (s->sudden_death == 1) {
    PrintMasked(kGeneralClass, " game/%d minutes primary time control\n", s->primary_time / 100);
  } else {
    PrintMasked(kGeneralClass, "%d moves/%d minutes primary time control\n", s->primary_moves,
                s->primary_time / 100);
    if (s->sudden_death == 2)
      PrintMasked(kGeneralClass, "game/%d minutes secondary time control\n",
                  s->secondary_time / 100);
    else
      PrintMasked(kGeneralClass, "%d moves/%d minutes secondary time control\n", s->secondary_moves,
                  s->secondary_time / 100);
  }
  if (s->increment) PrintMasked(kGeneralClass, "increment %d seconds.\n", s->increment / 100);
}

}  // namespace

// Each colon multiplies what came before by 60, so the result is in units of the last group:
// "1:02:03" goes 1, 62, 3723. The caller decides whether those units are minutes or seconds. Empty
// text gives 0, and a character that is neither digit nor colon is reported and passed over, so
// "1x5" yields 15.
int ParseClockText(const char* text) {
  int64_t total = 0, group = 0;
  for (const char* c = text; *c != '\0'; c++) {
    if (*c >= '0' && *c <= '9') {
      // Capping at each digit keeps the next step within about ten times the cap, far inside 64
      // bits, and the capped value still fails the callers' range checks.
      group = std::min(group * 10 + (*c - '0'), kClockTextCap);
    } else if (*c == ':') {
      total = std::min(total * 60 + group, kClockTextCap);
      group = 0;
    } else {
      PrintMasked(kAlwaysShown, "illegal character in time, please re-enter\n");
    }
  }
  return static_cast<int>(std::min(total * 60 + group, kClockTextCap));
}

namespace {

// Clock text of a row, at most `high` units.
bool ClockTextArgument(const char* word, const char* what, int high, int* value) {
  // No lower bound is tested because ParseClockText has no sign and cannot return less than 0. On
  // a value that is too high, *value stays as it was and the caller must give up.
  const int units = ParseClockText(word);
  if (units > high) {
    PrintOutOfRange(what, word, int64_t(0), int64_t(high));
    return false;
  }
  *value = units;
  return true;
}

// A clock after an addition, held inside its 32-bit field.
int32_t ClockSum(int64_t a, int64_t b) {
  // The sum is formed in 64 bits, so it cannot overflow before it is clamped.
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// Reads a row's argument that the row checks against a range of its own: a
// number that no integer holds reads as the largest one.
int64_t WideInteger(const char* word) {
  int64_t value = 0;
  // A failed read ends at one of the two extremes, picked by the leading minus, and the caller's
  // own limits then deal with it: CommandTimebook turns it away, CommandUsage clamps it.
  if (!ReadInteger(word, INT64_MIN, INT64_MAX, &value))
    value = word[0] == '-' ? INT64_MIN : INT64_MAX;
  return value;
}

}  // namespace

// A negative time (the "tt" test's way to end) is charged like any other and
// so adds to the clock.
void ChargeClock(int used, int side) {
  SharedState* s = shared;
  if (side) {
    // The smaller of the two is taken off, so a positive clock stops at 0: 500 left and 700 used
    // gives 0, while a used time of -300 gives 800. The increment is added afterwards, even to a
    // clock that has just reached 0.
    s->opponent_clock = ClockSum(s->opponent_clock, -std::min<int64_t>(used, s->opponent_clock));
    if (s->increment) s->opponent_clock = ClockSum(s->opponent_clock, s->increment);
    return;
  }
  s->engine_clock = ClockSum(s->engine_clock, -std::min<int64_t>(used, s->engine_clock));
  // Only the engine's moves count towards the control, as the opponent's branch has already
  // returned. The move that finds the counter at 1 completes the control and refills both clocks.
  if (s->moves_to_control - 1 != 0) {
    s->moves_to_control--;
  } else {
    // The value 2 means a control by moves with sudden death to follow. It becomes 1 here, as the
    // secondary period begins, and later output then speaks of sudden death.
    if (s->sudden_death == 2) s->sudden_death = 1;
    s->moves_to_control = s->secondary_moves;
    s->engine_clock = ClockSum(s->engine_clock, s->secondary_time);
    s->opponent_clock = ClockSum(s->opponent_clock, s->secondary_time);
    PrintMasked(kAlwaysShown, "time control reached\n");
  }
  if (s->increment) s->engine_clock = ClockSum(s->engine_clock, s->increment);
}

int CommandClock(SearchBlock* block) {
  SharedState* s = shared;
  int engine_minutes_given = 0, opponent_minutes_given = 0;
  // Both texts are checked before either clock is written, so a bad second argument leaves the
  // first clock unchanged as well.
  if (nargs > 1 && !ClockTextArgument(args[1], "clock minutes", kMaxMinutes, &engine_minutes_given))
    return kCommandDone;
  if (nargs > 2 &&
      !ClockTextArgument(args[2], "clock minutes", kMaxMinutes, &opponent_minutes_given))
    return kCommandDone;
  // The argument counts minutes, and a minute is 6000 centiseconds. Clock text "1:30" therefore
  // means 90 minutes, or 540000.
  if (nargs > 1) s->engine_clock = engine_minutes_given * 6000;
  // The test uses the engine's clock as it now stands, new or old, because the reserve for the
  // operator has to be smaller than the time left.
  if (s->engine_clock <= s->operator_time) {
    PrintMasked(kAlwaysShown, "ERROR:  remaining time less than operator time\n");
    PrintMasked(kAlwaysShown, "ERROR:  resetting operator time to 0:00.\n");
    PrintMasked(kAlwaysShown, "ERROR:  use \"operator n\" command to correct.\n");
    s->operator_time = 0;
  }
  if (nargs > 2) s->opponent_clock = opponent_minutes_given * 6000;
  const unsigned engine_minutes = static_cast<unsigned>(s->engine_clock) / 6000;
  const unsigned opponent_minutes = static_cast<unsigned>(s->opponent_clock) / 6000;
  // The clocks were reduced to whole minutes, so this shows hours and minutes: 90 minutes prints
  // as 1:30 and leftover seconds are dropped.
  PrintMasked(kGeneralClass, "time remaining %3u:%02u (Ostrak)", engine_minutes / 60,
              engine_minutes % 60);
  PrintMasked(kGeneralClass, "  %3u:%02u (opponent).\n", opponent_minutes / 60,
              opponent_minutes % 60);
  PrintControlLine();
  return kCommandDone;
}

int CommandLevel(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 4) {
    PrintPlain("usage:  level <nmoves> <stime> <inc>\n");
    return kCommandDone;
  }
  int moves = 0, minutes = 0, increment = 0;
  if (!IntegerArgument(args[1], "level moves", 0, kMaxMoves, &moves) ||
      !IntegerArgument(args[2], "level minutes", 0, kMaxMinutes, &minutes) ||
      !IntegerArgument(args[3], "level increment", 0, kMaxSeconds, &increment))
    return kCommandDone;
  // Times are held as minutes times 100 until the prints are done, then multiplied by 60. Five
  // minutes is 500 here and 30000 centiseconds at the end.
  const int time = minutes * 100;
  s->primary_moves = moves;
  s->primary_time = s->engine_clock = s->opponent_clock = time;
  s->increment = increment * 100;
  // Zero moves means the whole game in the given time. The count of 1000 keeps the refill in
  // ChargeClock out of reach of a game of ordinary length.
  if (moves == 0) {
    s->sudden_death = 1;
    s->primary_moves = 1000;
  } else {
    s->sudden_death = 0;
  }
  s->secondary_moves = s->moves_to_control = s->primary_moves;
  s->secondary_time = time;
  if (s->sudden_death) {
    PrintMasked(kGeneralClass, " game/%d minutes primary time control\n", time / 100);
  } else {
    PrintMasked(kGeneralClass, "%d moves/%d minutes primary time control\n", s->primary_moves,
                time / 100);
    PrintMasked(kGeneralClass, "%d moves/%d minutes secondary time control\n", s->secondary_moves,
                s->secondary_time / 100);
  }
  if (s->increment) PrintMasked(kGeneralClass, "increment %d seconds.\n", s->increment / 100);
  // From here on the four times are centiseconds, the unit ChargeClock and the other clock
  // commands work in.
  s->primary_time *= 60;
  s->engine_clock *= 60;
  s->opponent_clock *= 60;
  s->secondary_time *= 60;
  // Must come last: it allocates time from the finished control, and the commands it runs
  // overwrite args.
  if (adaptive_nps != 0) SizeTablesForLevel();
  return kCommandDone;
}

int CommandTime(SearchBlock* block) {
  SharedState* s = shared;
  // The word has two uses. From an interface it reports the engine's clock in centiseconds and
  // leaves the control alone; at the console it sets a new control for both sides.
  if (modes.xboard_mode || modes.ics_mode) {
    // An interface reports a clock that has run out as a negative time.
    int clock = 0;
    if (!IntegerArgument(args[1], "time", -kMaxCentiseconds, kMaxCentiseconds, &clock))
      return kCommandDone;
    s->engine_clock = clock;
    if (s->time_limit >= 100) LogClock("time remaining: %s (ostrak).\n", s->engine_clock);
    return kCommandDone;
  }
  // Only the console form is refused during a search. The clock report above has to get through at
  // that time, which is why InterpretLine lets this handler run while the engine is busy.
  if (s->thinking || s->pondering) return kCommandBusy;
  // Every number is checked before the control changes.
  const bool sudden = std::strcmp(args[1], "sd") == 0;
  // A missing fourth word is an empty string after the split, so the comparison is simply false.
  const bool secondary_sudden = std::strcmp(args[3], "sd") == 0;
  int primary_moves = 0, primary_minutes = 0, secondary_moves = 0, secondary_minutes = 0,
      increment = 0;
  // Each number is tested only when enough words came to hold it, and a move count is skipped
  // where "sd" stands in its place. In "time 40 120 sd 60", 40, 120 and 60 are checked.
  if ((nargs >= 3 && !sudden &&
       !IntegerArgument(args[1], "time moves", 0, kMaxMoves, &primary_moves)) ||
      (nargs >= 3 && !IntegerArgument(args[2], "time minutes", 0, kMaxMinutes, &primary_minutes)) ||
      (nargs >= 5 && !secondary_sudden &&
       !IntegerArgument(args[3], "time moves", 0, kMaxMoves, &secondary_moves)) ||
      (nargs >= 5 &&
       !IntegerArgument(args[4], "time minutes", 0, kMaxMinutes, &secondary_minutes)) ||
      (nargs >= 6 && !IntegerArgument(args[5], "time increment", 0, kMaxSeconds, &increment)))
    return kCommandDone;
  // Defaults for words that are missing: a bare "time" ends as 60 moves in 30 minutes without
  // increment, and 180000 is those 30 minutes in centiseconds.
  s->primary_moves = 60;
  s->primary_time = 180000;
  s->moves_to_control = 60;
  s->engine_clock = s->opponent_clock = 180000;
  s->secondary_moves = 60;
  s->secondary_time = 180000;
  s->increment = 0;
  s->sudden_death = 0;
  if (sudden) {
    s->sudden_death = 1;
    s->primary_moves = 1000;
  }
  if (nargs >= 3) {
    s->primary_time = primary_minutes * 100;
    if (!sudden) s->primary_moves = primary_moves;
  } else {
    // No time given: the usual 30 minutes.
    s->primary_time = 30 * 100;
  }
  // The secondary control repeats the primary one unless a fourth and fifth word replace it, so
  // this copy must precede that test.
  s->secondary_moves = s->primary_moves;
  s->secondary_time = s->primary_time;
  if (nargs >= 5) {
    if (secondary_sudden) {
      // Play starts with a move count and turns to sudden death when ChargeClock reaches the end
      // of the primary control.
      s->sudden_death = 2;
      s->secondary_moves = 1000;
    } else {
      s->secondary_moves = secondary_moves;
    }
    s->secondary_time = secondary_minutes * 100;
  }
  if (nargs >= 6) s->increment = increment * 100;
  s->engine_clock = s->opponent_clock = s->primary_time;
  s->moves_to_control = s->primary_moves;
  PrintTimeControl();
  s->primary_time *= 60;
  s->engine_clock *= 60;
  s->opponent_clock *= 60;
  s->secondary_time *= 60;
  // Taken after the scaling, so the surplus is in centiseconds too: 120 minutes is 720000, and a
  // sixth of it is 120000, or 20 minutes.
  s->time_surplus = s->primary_time / 6;
  return kCommandDone;
}

int CommandOtime(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 2) {
    PrintPlain("usage:  otime <time(unit=.01 secs))>\n");
    return kCommandDone;
  }
  int clock = 0;
  if (!IntegerArgument(args[1], "otime", -kMaxCentiseconds, kMaxCentiseconds, &clock))
    return kCommandDone;
  // Stored before the forfeit test below, which treats a clock of one centisecond or less as run
  // out and awards the game to the engine's colour.
  s->opponent_clock = clock;
  if (s->time_limit >= 100) LogClock("time remaining: %s (opponent).\n", s->opponent_clock);
  // The result goes to the interface, so it takes the class that xboard
  // mode always shows.
  if (modes.claim_time_forfeits && modes.xboard_mode && s->opponent_clock <= 1)
    PrintMasked(kAlwaysShown, s->engine_wtm == 1 ? "1-0 {Black ran out of time}\n"
                                                 : "0-1 {White ran out of time}\n");
  return kCommandDone;
}

int CommandSettc(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 4) {
    PrintPlain("usage:  settc <moves> <ctime> <otime>\n");
    return kCommandDone;
  }
  int moves = 0, engine_minutes = 0, opponent_minutes = 0;
  if (!IntegerArgument(args[1], "settc moves", 0, kMaxMoves, &moves) ||
      !ClockTextArgument(args[2], "settc minutes", kMaxMinutes, &engine_minutes) ||
      !ClockTextArgument(args[3], "settc minutes", kMaxMinutes, &opponent_minutes))
    return kCommandDone;
  // Replaces only the running count and the two clocks. The secondary moves and time stay as
  // "level" or "time" set them, and the next refill uses those.
  s->moves_to_control = moves;
  s->engine_clock = engine_minutes * 6000;
  s->opponent_clock = opponent_minutes * 6000;
  PrintMasked(kGeneralClass, "time remaining: %s (ostrak).\n", FormatClockPadded(s->engine_clock));
  PrintMasked(kGeneralClass, "time remaining: %s (opponent).\n",
              FormatClockPadded(s->opponent_clock));
  PrintControlLine();
  return kCommandDone;
}

int CommandSt(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  st <time>\n");
    return kCommandDone;
  }
  double seconds = 0.0;
  if (!DecimalArgument(args[1], "st seconds", 0.0, kMaxSeconds, &seconds)) return kCommandDone;
  // A hair over the hundredths keeps 0.29 at 29 despite its binary form.
  shared->search_time = static_cast<int>(seconds * 100 + 1e-6);
  // Prints from the stored hundredths, so the user sees what was kept: 1.239 is stored as 123 and
  // shown as 1.23.
  PrintMasked(kGeneralClass, "search time set to %.2f.\n", shared->search_time / 100.0);
  return kCommandDone;
}

// Shared by "depth" and "sd", which differ only in their usage text.
static int SetDepthLimit(const char* usage) {
  if (nargs < 2) {
    PrintPlain(usage);
    return kCommandDone;
  }
  int depth = 0;
  // A limit past the last iteration is no limit, as interfaces use it.
  if (!IntegerArgument(args[1], "depth", 0, INT32_MAX, &depth)) return kCommandDone;
  // Zero lifts the limit, the same value that a new game from an interface sets.
  limits.search_depth_limit = depth;
  PrintMasked(kGeneralClass, "search depth set to %d.\n", limits.search_depth_limit);
  return kCommandDone;
}

int CommandDepth(SearchBlock* block) {
  return SetDepthLimit("usage:  depth <n>\n");
}

int CommandSd(SearchBlock* block) {
  return SetDepthLimit("usage:  sd <depth>\n");
}

int CommandSn(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  sn <nodes>\n");
    return kCommandDone;
  }
  int64_t nodes = 0;
  // The range starts at 0 and ends below the signed maximum, so the cast to unsigned keeps the
  // value.
  if (!IntegerArgument64(args[1], "sn nodes", 0, INT64_C(1) << 62, &nodes)) return kCommandDone;
  limits.search_node_limit = static_cast<uint64_t>(nodes);
  PrintMasked(kGeneralClass, "search nodes set to %" PRIu64 ".\n", limits.search_node_limit.load());
  // Pondering goes off with any accepted count, 0 included, and is not turned on again when the
  // limit is lifted.
  modes.ponder = 0;
  return kCommandDone;
}

int CommandSearch(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  search <move>\n");
    return kCommandDone;
  }
  Move move = ParseMoveText(block, args[1], 0, game.wtm, 0, 0);
  // A move that does not fit the side to move is tried for the other side before it is called
  // illegal.
  if (move == 0) move = ParseMoveText(block, args[1], 0, !game.wtm, 0, 0);
  if (move == 0) PrintPlain("illegal move.\n");
  // Stored even when it is 0, so an illegal move also replaces the restriction set earlier.
  limits.restricted_root_move = move;
  return kCommandDone;
}

int CommandTimeleft(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 3) {
    PrintPlain("usage:  timeleft <wtime> <btime>\n");
    return kCommandDone;
  }
  int white_seconds = 0, black_seconds = 0;
  if (!IntegerArgument(args[1], "timeleft seconds", -kMaxSeconds, kMaxSeconds, &white_seconds) ||
      !IntegerArgument(args[2], "timeleft seconds", -kMaxSeconds, kMaxSeconds, &black_seconds))
    return kCommandDone;
  const int white = white_seconds * 100;
  const int black = black_seconds * 100;
  // The arguments come as White then Black and are assigned by the engine's colour. With the
  // engine playing Black, "timeleft 300 200" gives the engine 20000 and the opponent 30000.
  s->engine_clock = s->engine_wtm ? white : black;
  s->opponent_clock = s->engine_wtm ? black : white;
  LogClock("time remaining: %s (ostrak).\n", s->engine_clock);
  LogClock("time remaining: %s (opponent).\n", s->opponent_clock);
  return kCommandDone;
}

int CommandClockTest(SearchBlock* block) {
  for (;;) {
    // Each round plays one move for both sides on the clocks alone, with the limit worked out
    // afresh from what the last round left.
    AllocateSearchTime(1);
    PrintPlain("time used? ");
    char line[kInputLineSize];
    if (TakeInputLine(1, line) < 0) return kCommandDone;
    line[127] = '\0';
    int used = 0;
    // An unreadable number asks again before anything is charged or counted.
    if (!IntegerArgument(line, "time used", -kMaxCentiseconds, kMaxCentiseconds, &used)) continue;
    // Zero stands for a move that used exactly the time allotted.
    if (used == 0) used = shared->time_limit;
    // The opponent pays first, because the engine's charge may reach the control and refill both
    // clocks.
    ChargeClock(used, 1);
    ChargeClock(used, 0);
    SetInputLine("clock");
    ExecuteCommand(block);
    shared->move_number++;
    // Tested only after the charge, so the negative time that ends the test has already been added
    // to both clocks.
    if (used < 0) return kCommandDone;
  }
}

int CommandOperator(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  operator <seconds>\n");
    return kCommandDone;
  }
  int seconds = 0;
  if (!ClockTextArgument(args[1], "operator seconds", kMaxSeconds, &seconds)) return kCommandDone;
  // The text is in seconds here, so "1:30" reserves 90 seconds, stored as 9000.
  shared->operator_time = seconds * 100;
  PrintMasked(kGeneralClass, "reserving %d seconds per move for operator overhead.\n",
              shared->operator_time / 100);
  return kCommandDone;
}

int CommandTimebook(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 3) {
    PrintPlain("usage:  timebook <percentage> <move span>\n");
    return kCommandDone;
  }
  const int64_t percent = WideInteger(args[1]);
  const int64_t span = WideInteger(args[2]);
  // Both values are stored before the checks, and one out of range is then set to 0 by itself:
  // "timebook 600 10" leaves a percentage of 0 and a span of 10.
  s->timebook_percent = static_cast<int>(percent);
  s->timebook_span = static_cast<int>(span);
  if (percent < 0 || percent > 500) {
    PrintMasked(kAlwaysShown, "ERROR, factor must be >= 0 and <= 500\n");
    s->timebook_percent = 0;
  }
  if (span < 0 || span > 30) {
    PrintMasked(kAlwaysShown, "ERROR, span must be >= 0 and <= 30\n");
    s->timebook_span = 0;
  }
  return kCommandDone;
}

int CommandSurplus(SearchBlock* block) {
  // Without an argument nothing changes and the present surplus is printed.
  if (nargs == 2) {
    int minutes = 0;
    if (!IntegerArgument(args[1], "surplus minutes", 0, kMaxMinutes, &minutes)) return kCommandDone;
    shared->time_surplus = minutes * 6000;
  }
  PrintMasked(kGeneralClass, "time surplus set to %s.\n", FormatClockPadded(shared->time_surplus));
  return kCommandDone;
}

int CommandUsage(SearchBlock* block) {
  if (nargs < 2) {
    PrintPlain("usage:  usage <percentage>\n");
    return kCommandDone;
  }
  // A value outside the range is held at the nearer end instead of being refused, so 80 sets 50.
  const int percent = static_cast<int>(std::clamp<int64_t>(WideInteger(args[1]), -50, 50));
  usage_percent = percent;
  PrintMasked(kGeneralClass, "time usage up front set to %d percent increase/(-)decrease.\n",
              percent);
  return kCommandDone;
}
