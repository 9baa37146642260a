// Clock text, clock charging, time controls and search limits.
#include "driver/clocks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/game.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "position/position.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

// Runs a line and returns what it printed.
std::string RunAndCapture(const char* line, int* result = nullptr) {
  // Capture starts before the command and ends after it, so the text returned is just this line's
  // output. SetInputLine supplies the line that ExecuteCommand then runs; the command's result
  // code is passed on only when the caller gives a pointer.
  testing::internal::CaptureStdout();
  SetInputLine(line);
  int r = ExecuteCommand(shared->block[0]);
  if (result) *result = r;
  return testing::internal::GetCapturedStdout();
}

// Runs a line quietly; returns its command result.
int RunClockLine(const char* line) {
  int result = 0;
  RunAndCapture(line, &result);
  return result;
}

// Clocks, modes and limits are globals shared by the whole test program, so each test starts from
// defaults and restores them at the end. The log file pointer is set aside and nulled meanwhile,
// then put back.
class Clocks : public testing::Test {
 protected:
  void SetUp() override {
    saved_log = log_file;
    log_file = nullptr;
    ResetGameModes();
    shared->thinking = 0;
    shared->pondering = 0;
    ResetGameDefaults();
  }
  void TearDown() override {
    ResetGameDefaults();
    ResetGameModes();
    ResetSearchLimits();
    // SearchLimits leaves this at -50, which would carry over into later tests.
    usage_percent = 0;
    log_file = saved_log;
  }
  FILE* saved_log = nullptr;
};

TEST_F(Clocks, ParseClockText) {
  struct Case {
    const char* text;
    int value;
    bool complains;
  } cases[] = {
      {"5", 5, false},          {"90", 90, false}, {"5:30", 330, false}, {"1:30", 90, false},
      {"1:02:03", 3723, false}, {"", 0, false},    {"5x", 5, true},
  };
  // Each colon multiplies what came before by 60: 5:30 is 5 * 60 + 30 = 330 and 1:02:03 is 3723.
  // The unit is up to the caller. A bad character costs a message, but the digits before it still
  // count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseClockText(c.text), c.value);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, c.complains ? "illegal character in time, please re-enter\n" : "");
  }
}

TEST_F(Clocks, ChargeClock) {
  struct Case {
    const char* name;
    int engine, opponent, to_control, sudden, increment;
    // Times are in hundredths of a second; side 0 charges the engine and 1 the opponent. In the
    // rows only an engine move lowers the moves to the control.
    int used, side;
    int engine_after, opponent_after, to_control_after, sudden_after;
    bool control_reached;
  } cases[] = {
      {"engine move before the control", 30000, 30000, 40, 0, 0, 700, 0, 29300, 30000, 39, 0,
       false},
      {"last move of the control refills both", 5000, 8000, 1, 0, 0, 700, 0, 4300 + 90000,
       8000 + 90000, 30, 0, true},
      {"sudden death after the control", 5000, 8000, 1, 2, 0, 700, 0, 4300 + 90000, 8000 + 90000,
       30, 1, true},
      {"increment after the refill", 5000, 8000, 1, 2, 100, 700, 0, 4300 + 90000 + 100,
       8000 + 90000, 30, 1, true},
      {"more used than left stops at 0", 500, 8000, 10, 1, 0, 900, 0, 0, 8000, 9, 1, false},
      {"... and then gets the increment", 500, 8000, 10, 1, 100, 900, 0, 100, 8000, 9, 1, false},
      {"opponent with increment", 30000, 6000, 40, 1, 100, 2500, 1, 30000, 3600, 40, 1, false},
      {"opponent over the clock", 30000, 600, 40, 1, 0, 2500, 1, 30000, 0, 40, 1, false},
      // The negative time that ends "tt" is charged too: it adds to the clock.
      {"negative time for the engine", 5000, 8000, 10, 0, 0, -300, 0, 5300, 8000, 9, 0, false},
      {"negative time for the opponent", 5000, 8000, 10, 0, 0, -300, 1, 5000, 8300, 10, 0, false},
  };
  // Time used comes off first and stops at 0, and the increment is added after that: 500 - 900
  // gives 0, then 100. With a control reached, 5000 - 700 + 90000 + 100 gives 94400. The refill
  // goes to both clocks, the increment just to the side that moved, and a sudden-death value of 2
  // drops to 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refill of 30 moves and 90000 is set by no row, so it has to come from these defaults.
    ResetGameDefaults();
    shared->engine_clock = c.engine;
    shared->opponent_clock = c.opponent;
    shared->moves_to_control = c.to_control;
    shared->sudden_death = c.sudden;
    shared->increment = c.increment;
    testing::internal::CaptureStdout();
    ChargeClock(c.used, c.side);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shared->engine_clock, c.engine_after);
    EXPECT_EQ(shared->opponent_clock, c.opponent_after);
    EXPECT_EQ(shared->moves_to_control, c.to_control_after);
    EXPECT_EQ(shared->sudden_death, c.sudden_after);
    EXPECT_EQ(printed, c.control_reached ? "time control reached\n" : "");
  }
}

TEST_F(Clocks, LevelSetsTheControl) {
  struct Case {
    const char* line;
    // Minutes become hundredths of a second, 5 * 6000 = 30000, and the increment is given in
    // seconds, 12 * 100 = 1200. Zero moves means the whole game: 1000 moves and sudden death set
    // to 1.
    int primary_moves, primary_time, secondary_moves, secondary_time, to_control, increment, sudden;
    const char* printed;
  } cases[] = {
      {"level 40 5 0", 40, 30000, 40, 30000, 40, 0, 0,
       "40 moves/5 minutes primary time control\n40 moves/5 minutes secondary time control\n"},
      {"level 0 5 12", 1000, 30000, 1000, 30000, 1000, 1200, 1,
       " game/5 minutes primary time control\nincrement 12 seconds.\n"},
      {"level 0 1 1", 1000, 6000, 1000, 6000, 1000, 100, 1,
       " game/1 minutes primary time control\nincrement 1 seconds.\n"},
      // Minutes:seconds counts the whole minutes only.
      {"level 40 2:30 0", 40, 12000, 40, 12000, 40, 0, 0,
       "40 moves/2 minutes primary time control\n40 moves/2 minutes secondary time control\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetGameDefaults();
    EXPECT_EQ(RunAndCapture(c.line), c.printed);
    EXPECT_EQ(shared->primary_moves, c.primary_moves);
    EXPECT_EQ(shared->primary_time, c.primary_time);
    EXPECT_EQ(shared->engine_clock, c.primary_time);
    EXPECT_EQ(shared->opponent_clock, c.primary_time);
    EXPECT_EQ(shared->secondary_moves, c.secondary_moves);
    EXPECT_EQ(shared->secondary_time, c.secondary_time);
    EXPECT_EQ(shared->moves_to_control, c.to_control);
    EXPECT_EQ(shared->increment, c.increment);
    EXPECT_EQ(shared->sudden_death, c.sudden);
  }
  // Too few words: the usage text, nothing changed.
  ResetGameDefaults();
  EXPECT_EQ(RunAndCapture("level 40 5"), "usage:  level <nmoves> <stime> <inc>\n");
  // 60 is the default, which any accepted level line in the table would have replaced.
  EXPECT_EQ(shared->primary_moves, 60);
}

TEST_F(Clocks, ConsoleTimeSetsTheWholeControl) {
  struct Case {
    const char* line;
    // A sudden value of 1 means sudden death from the first move; 2 means it starts with the
    // secondary control, and ChargeClock lowers it to 1 when the first control is reached.
    int primary_moves, primary_time, secondary_moves, secondary_time, increment, sudden;
  } cases[] = {
      {"time sd 30", 1000, 180000, 1000, 180000, 0, 1},
      {"time 40 120 sd 30 10", 40, 720000, 1000, 180000, 1000, 2},
      {"time 40 120 20 60", 40, 720000, 20, 360000, 0, 0},
      // No time given: the usual 60 moves in 30 minutes.
      {"time", 60, 180000, 60, 180000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetGameDefaults();
    RunAndCapture(c.line);
    EXPECT_EQ(shared->primary_moves, c.primary_moves);
    EXPECT_EQ(shared->primary_time, c.primary_time);
    EXPECT_EQ(shared->engine_clock, c.primary_time);
    EXPECT_EQ(shared->opponent_clock, c.primary_time);
    EXPECT_EQ(shared->moves_to_control, c.primary_moves);
    EXPECT_EQ(shared->secondary_moves, c.secondary_moves);
    EXPECT_EQ(shared->secondary_time, c.secondary_time);
    EXPECT_EQ(shared->increment, c.increment);
    EXPECT_EQ(shared->sudden_death, c.sudden);
    // A sixth of the primary time is the surplus: 40 moves in 120 minutes give 720000 / 6 =
    // 120000.
    EXPECT_EQ(shared->time_surplus, c.primary_time / 6);
  }
  EXPECT_EQ(RunAndCapture("time 40 120 sd 30 10"),
            "40 moves/120 minutes primary time control\ngame/30 minutes secondary time "
            "control\nincrement 10 seconds.\n");
  shared->thinking = 1;
  EXPECT_EQ(RunClockLine("time 40 5"), kCommandBusy);
  shared->thinking = 0;
}

TEST_F(Clocks, InterfaceClocksInCentiseconds) {
  // This mode changes what the time command means: one number is the engine's clock in hundredths,
  // 12345 being 123.45 seconds, instead of a whole control in minutes.
  modes.xboard_mode = 1;
  shared->thinking = 1;  // the interface's form is never busy
  EXPECT_EQ(RunClockLine("time 12345"), kCommandDone);
  EXPECT_EQ(shared->engine_clock, 12345);
  EXPECT_EQ(RunClockLine("otime 777"), kCommandDone);
  EXPECT_EQ(shared->opponent_clock, 777);
  // A missing argument reads as an empty word.
  RunClockLine("time");
  EXPECT_EQ(shared->engine_clock, 0);
  shared->thinking = 0;
}

TEST_F(Clocks, OtherClockRows) {
  // Here 1:30 is hours and minutes: 90 * 6000 = 540000. The opponent's clock, not named in the
  // line, keeps its 30 minutes.
  EXPECT_EQ(RunAndCapture("clock 1:30"),
            "time remaining   1:30 (Ostrak)    0:30 (opponent).\n60 moves to next time control "
            "(Ostrak)\n");
  EXPECT_EQ(shared->engine_clock, 540000);
  RunClockLine("clock 45 20");
  EXPECT_EQ(shared->engine_clock, 270000);
  EXPECT_EQ(shared->opponent_clock, 120000);

  // The first number is White's clock and the second Black's, in seconds, so the engine's colour
  // decides which one is its own: playing Black it gets 200 * 100 = 20000.
  shared->engine_wtm = 0;
  RunClockLine("timeleft 300 200");
  EXPECT_EQ(shared->engine_clock, 20000);
  EXPECT_EQ(shared->opponent_clock, 30000);
  shared->engine_wtm = 1;
  RunClockLine("timeleft 300 200");
  EXPECT_EQ(shared->engine_clock, 30000);
  EXPECT_EQ(shared->opponent_clock, 20000);

  // The last word is the opponent's time, again hours and minutes: 65 * 6000 = 390000.
  RunClockLine("settc 12 10 1:05");
  EXPECT_EQ(shared->moves_to_control, 12);
  EXPECT_EQ(shared->engine_clock, 60000);
  EXPECT_EQ(shared->opponent_clock, 390000);

  // For this command 1:30 is minutes and seconds: 90 * 100 = 9000.
  RunClockLine("operator 1:30");
  EXPECT_EQ(shared->operator_time, 9000);
  // A clock at or below the operator time resets it.
  std::string printed = RunAndCapture("clock 0");
  EXPECT_NE(printed.find("ERROR:  remaining time less than operator time\n"), std::string::npos);
  EXPECT_EQ(shared->operator_time, 0);

  RunClockLine("surplus 2");
  EXPECT_EQ(shared->time_surplus, 12000);
  // Both arguments are checked even when the first is refused.
  EXPECT_EQ(RunAndCapture("timebook 600 40"),
            "ERROR, factor must be >= 0 and <= 500\nERROR, span must be >= 0 and <= 30\n");
  EXPECT_EQ(shared->timebook_percent, 0);
  EXPECT_EQ(shared->timebook_span, 0);
  RunClockLine("timebook 100 10");
  EXPECT_EQ(shared->timebook_percent, 100);
  EXPECT_EQ(shared->timebook_span, 10);
}

TEST_F(Clocks, SearchLimits) {
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"st 2.5", "search time set to 2.50.\n"},
      {"st 0.29", "search time set to 0.29.\n"},
      {"sd 7", "search depth set to 7.\n"},
      {"depth 9", "search depth set to 9.\n"},
      {"sn 5000", "search nodes set to 5000.\n"},
      {"usage 80", "time usage up front set to 50 percent increase/(-)decrease.\n"},
      {"usage -80", "time usage up front set to -50 percent increase/(-)decrease.\n"},
      {"st", "usage:  st <time>\n"},
      {"sd", "usage:  sd <depth>\n"},
      {"otime", "usage:  otime <time(unit=.01 secs))>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunAndCapture(c.line), c.printed);
  }
  // No reset separates the rows, so these are the last accepted values: depth 9 replaced sd 7. In
  // double arithmetic 0.29 * 100 falls just short of 29, so plain truncation would store 28.
  EXPECT_EQ(shared->search_time, 29);
  EXPECT_EQ(limits.search_depth_limit, 9);
  EXPECT_EQ(limits.search_node_limit, 5000u);
  EXPECT_EQ(modes.ponder, 0);
  EXPECT_EQ(usage_percent, -50);
  RunClockLine("st 0");
  EXPECT_EQ(shared->search_time, 0);
}

TEST_F(Clocks, SearchTakesAMoveOfEitherSide) {
  SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  std::string printed = RunAndCapture("search e5");
  // Squares count from a1 = 0 along the ranks, so e7 is 4 + 6 * 8 = 52 and e5 is 36. It is White's
  // turn, so the text must also be tried as a Black move.
  EXPECT_EQ(limits.restricted_root_move, PackMove(52, 36, kPawn));  // e7e5
  EXPECT_EQ(printed.find("illegal move.\n"), std::string::npos);
  RunAndCapture("search Nf3");
  EXPECT_EQ(limits.restricted_root_move, PackMove(6, 21, kKnight));
  EXPECT_NE(RunAndCapture("search Ke2").find("illegal move.\n"), std::string::npos);
  // The king's own pawn stands on e2; the refused line also drops the earlier Nf3 restriction.
  EXPECT_EQ(limits.restricted_root_move, 0u);
}

}  // namespace
