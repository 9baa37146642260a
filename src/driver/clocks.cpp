// Clocks, time controls and search limits.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "position/position.h"
#include "search/records.h"
#include "search/search.h"

namespace {

void Plain(const char* text) {
  std::printf("%s", text);
  std::fflush(stdout);
}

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
  SetInputLine(line);
  ExecuteCommand(RootBlock());
}

// Sizes the hash tables for the time of the engine's next move.
void SizeTablesForLevel() {
  AllocateSearchTime(1);
  const uint64_t seconds = shared->time_limit > 0 ? shared->time_limit / 100 : 0;
  uint64_t target = 32 * ((seconds * adaptive_nps) / 16);
  if (target < adaptive_hash_min) target = adaptive_hash_min;
  if (target > adaptive_hash_max) target = adaptive_hash_max;
  RunSizeCommand("hash", target);
  const uint64_t allocated = hash_buckets * sizeof(TranspositionBucket);
  uint64_t pawn = adaptive_pawn_min;
  // With no span between the two table limits the pawn table takes its least.
  if (allocated >= adaptive_hash_min && adaptive_hash_max > adaptive_hash_min) {
    const float span =
        static_cast<float>(adaptive_pawn_max) - static_cast<float>(adaptive_pawn_min);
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

int ParseClockText(const char* text) {
  int total = 0, group = 0;
  for (const char* c = text; *c != '\0'; c++) {
    if (*c >= '0' && *c <= '9') {
      group = group * 10 + (*c - '0');
    } else if (*c == ':') {
      total = total * 60 + group;
      group = 0;
    } else {
      PrintMasked(kAlwaysShown, "illegal character in time, please re-enter\n");
    }
  }
  return total * 60 + group;
}

// A negative time (the "tt" test's way to end) is charged like any other and
// so adds to the clock.
void ChargeClock(int used, int side) {
  SharedState* s = shared;
  if (side) {
    s->opponent_clock -= used < s->opponent_clock ? used : s->opponent_clock;
    if (s->increment) s->opponent_clock += s->increment;
    return;
  }
  s->engine_clock -= used < s->engine_clock ? used : s->engine_clock;
  if (s->moves_to_control - 1 != 0) {
    s->moves_to_control--;
  } else {
    if (s->sudden_death == 2) s->sudden_death = 1;
    s->moves_to_control = s->secondary_moves;
    s->engine_clock += s->secondary_time;
    s->opponent_clock += s->secondary_time;
    PrintMasked(kAlwaysShown, "time control reached\n");
  }
  if (s->increment) s->engine_clock += s->increment;
}

int CommandClock(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs > 1) s->engine_clock = ParseClockText(args[1]) * 6000;
  if (s->engine_clock <= s->operator_time) {
    PrintMasked(kAlwaysShown, "ERROR:  remaining time less than operator time\n");
    PrintMasked(kAlwaysShown, "ERROR:  resetting operator time to 0:00.\n");
    PrintMasked(kAlwaysShown, "ERROR:  use \"operator n\" command to correct.\n");
    s->operator_time = 0;
  }
  if (nargs > 2) s->opponent_clock = ParseClockText(args[2]) * 6000;
  const unsigned engine_minutes = static_cast<unsigned>(s->engine_clock) / 6000;
  const unsigned opponent_minutes = static_cast<unsigned>(s->opponent_clock) / 6000;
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
    Plain("usage:  level <nmoves> <stime> <inc>\n");
    return kCommandDone;
  }
  const int moves = std::atoi(args[1]);
  const int time = std::atoi(args[2]) * 100;
  s->primary_moves = moves;
  s->primary_time = s->engine_clock = s->opponent_clock = time;
  s->increment = std::atoi(args[3]) * 100;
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
  s->primary_time *= 60;
  s->engine_clock *= 60;
  s->opponent_clock *= 60;
  s->secondary_time *= 60;
  if (adaptive_nps != 0) SizeTablesForLevel();
  return kCommandDone;
}

int CommandTime(SearchBlock* block) {
  SharedState* s = shared;
  if (xboard_mode || ics_mode) {
    s->engine_clock = std::atoi(args[1]);
    if (s->time_limit >= 100) LogClock("time remaining: %s (ostrak).\n", s->engine_clock);
    return kCommandDone;
  }
  if (s->thinking || s->pondering) return kCommandBusy;
  s->primary_moves = 60;
  s->primary_time = 180000;
  s->moves_to_control = 60;
  s->engine_clock = s->opponent_clock = 180000;
  s->secondary_moves = 60;
  s->secondary_time = 180000;
  s->increment = 0;
  s->sudden_death = 0;
  const bool sudden = std::strcmp(args[1], "sd") == 0;
  if (sudden) {
    s->sudden_death = 1;
    s->primary_moves = 1000;
  }
  if (nargs >= 3) {
    s->primary_time = std::atoi(args[2]) * 100;
    if (!sudden) s->primary_moves = std::atoi(args[1]);
  } else {
    // No time given: the usual 30 minutes.
    s->primary_time = 30 * 100;
  }
  s->secondary_moves = s->primary_moves;
  s->secondary_time = s->primary_time;
  if (nargs >= 5) {
    if (std::strcmp(args[3], "sd") == 0) {
      s->sudden_death = 2;
      s->secondary_moves = 1000;
    } else {
      s->secondary_moves = std::atoi(args[3]);
    }
    s->secondary_time = std::atoi(args[4]) * 100;
  }
  if (nargs >= 6) s->increment = std::atoi(args[5]) * 100;
  s->engine_clock = s->opponent_clock = s->primary_time;
  s->moves_to_control = s->primary_moves;
  PrintTimeControl();
  s->primary_time *= 60;
  s->engine_clock *= 60;
  s->opponent_clock *= 60;
  s->secondary_time *= 60;
  s->time_surplus = s->primary_time / 6;
  return kCommandDone;
}

int CommandOtime(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 2) {
    Plain("usage:  otime <time(unit=.01 secs))>\n");
    return kCommandDone;
  }
  s->opponent_clock = std::atoi(args[1]);
  if (s->time_limit >= 100) LogClock("time remaining: %s (opponent).\n", s->opponent_clock);
  // The result goes to the interface, so it takes the class that xboard
  // mode always shows.
  if (claim_time_forfeits && xboard_mode && s->opponent_clock <= 1)
    PrintMasked(kAlwaysShown, s->engine_wtm == 1 ? "1-0 {Black ran out of time}\n"
                                                 : "0-1 {White ran out of time}\n");
  return kCommandDone;
}

int CommandSettc(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 4) {
    Plain("usage:  settc <moves> <ctime> <otime>\n");
    return kCommandDone;
  }
  s->moves_to_control = std::atoi(args[1]);
  s->engine_clock = ParseClockText(args[2]) * 6000;
  s->opponent_clock = ParseClockText(args[3]) * 6000;
  PrintMasked(kGeneralClass, "time remaining: %s (ostrak).\n", FormatClockPadded(s->engine_clock));
  PrintMasked(kGeneralClass, "time remaining: %s (opponent).\n",
              FormatClockPadded(s->opponent_clock));
  PrintControlLine();
  return kCommandDone;
}

int CommandSt(SearchBlock* block) {
  if (nargs < 2) {
    Plain("usage:  st <time>\n");
    return kCommandDone;
  }
  // A hair over the hundredths keeps 0.29 at 29 despite its binary form.
  shared->search_time = static_cast<int>(std::atof(args[1]) * 100 + 1e-6);
  PrintMasked(kGeneralClass, "search time set to %.2f.\n", shared->search_time / 100.0);
  return kCommandDone;
}

static int SetDepthLimit(const char* usage) {
  if (nargs < 2) {
    Plain(usage);
    return kCommandDone;
  }
  search_depth_limit = std::atoi(args[1]);
  PrintMasked(kGeneralClass, "search depth set to %d.\n", search_depth_limit);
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
    Plain("usage:  sn <nodes>\n");
    return kCommandDone;
  }
  search_node_limit = std::strtoull(args[1], nullptr, 10);
  PrintMasked(kGeneralClass, "search nodes set to %" PRIu64 ".\n", search_node_limit);
  ponder = 0;
  return kCommandDone;
}

int CommandSearch(SearchBlock* block) {
  if (nargs < 2) {
    Plain("usage:  search <move>\n");
    return kCommandDone;
  }
  Move move = ParseMoveText(block, args[1], 0, wtm, 0, 0);
  if (move == 0) move = ParseMoveText(block, args[1], 0, !wtm, 0, 0);
  if (move == 0) Plain("illegal move.\n");
  restricted_root_move = move;
  return kCommandDone;
}

int CommandTimeleft(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 3) {
    Plain("usage:  timeleft <wtime> <btime>\n");
    return kCommandDone;
  }
  const int white = std::atoi(args[1]) * 100;
  const int black = std::atoi(args[2]) * 100;
  s->engine_clock = s->engine_wtm ? white : black;
  s->opponent_clock = s->engine_wtm ? black : white;
  LogClock("time remaining: %s (ostrak).\n", s->engine_clock);
  LogClock("time remaining: %s (opponent).\n", s->opponent_clock);
  return kCommandDone;
}

int CommandClockTest(SearchBlock* block) {
  for (;;) {
    AllocateSearchTime(1);
    Plain("time used? ");
    char line[kInputLineSize];
    if (TakeInputLine(1, line) < 0) return kCommandDone;
    line[127] = '\0';
    int used = std::atoi(line);
    if (used == 0) used = shared->time_limit;
    ChargeClock(used, 1);
    ChargeClock(used, 0);
    SetInputLine("clock");
    ExecuteCommand(block);
    shared->move_number++;
    if (used < 0) return kCommandDone;
  }
}

int CommandOperator(SearchBlock* block) {
  if (nargs < 2) {
    Plain("usage:  operator <seconds>\n");
    return kCommandDone;
  }
  shared->operator_time = ParseClockText(args[1]) * 100;
  PrintMasked(kGeneralClass, "reserving %d seconds per move for operator overhead.\n",
              shared->operator_time / 100);
  return kCommandDone;
}

int CommandTimebook(SearchBlock* block) {
  SharedState* s = shared;
  if (nargs < 3) {
    Plain("usage:  timebook <percentage> <move span>\n");
    return kCommandDone;
  }
  s->timebook_percent = std::atoi(args[1]);
  s->timebook_span = std::atoi(args[2]);
  if (s->timebook_percent < 0 || s->timebook_percent > 500) {
    PrintMasked(kAlwaysShown, "ERROR, factor must be >= 0 and <= 500\n");
    s->timebook_percent = 0;
  }
  if (s->timebook_span < 0 || s->timebook_span > 30) {
    PrintMasked(kAlwaysShown, "ERROR, span must be >= 0 and <= 30\n");
    s->timebook_span = 0;
  }
  return kCommandDone;
}

int CommandSurplus(SearchBlock* block) {
  if (nargs == 2) shared->time_surplus = std::atoi(args[1]) * 6000;
  PrintMasked(kGeneralClass, "time surplus set to %s.\n", FormatClockPadded(shared->time_surplus));
  return kCommandDone;
}

int CommandUsage(SearchBlock* block) {
  if (nargs < 2) {
    Plain("usage:  usage <percentage>\n");
    return kCommandDone;
  }
  int percent = std::atoi(args[1]);
  if (percent < -50) percent = -50;
  if (percent > 50) percent = 50;
  usage_percent = percent;
  PrintMasked(kGeneralClass, "time usage up front set to %d percent increase/(-)decrease.\n",
              percent);
  return kCommandDone;
}
