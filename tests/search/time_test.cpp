// Time allocation: target and absolute limits from the clocks and the time
// control, with the edge cases of the allocation rules.
#include <gtest/gtest.h>

#include <string>

#include "core/game.h"
#include "core/records.h"
#include "driver/game.h"
#include "search/search.h"
#include "search/settings.h"

namespace {

// Checks AllocateSearchTime against worked figures: each row of the table holds the clock state to
// load and the two limits that must come out. The fixture restores the shared settings before and
// after a test, and the parameterised test copies one row into them, makes the call and compares
// both limits. The remaining tests cover what a row cannot express: flags, the fixed time, the
// time book and the printed text. All state is global, so a test that runs several scenarios calls
// SetUp between them.
struct ClockCase {
  const char* name;
  int sudden_death;
  // Clocks, increment and limits are in hundredths of a second: 180000 is 30 minutes, and a target
  // of 4500 prints as 45.00.
  int engine_clock;
  int opponent_clock;
  int increment;
  int moves_to_control;
  int primary_moves;
  int secondary_moves;
  int move_number;
  int out_of_book;
  int ponder_on;
  // Signed percentage applied to the target: 50 turns 1000 into 1500.
  int usage;
  // Passed to AllocateSearchTime: 2 selects the ponder-move search, which cuts 2983 to 298 and
  // prints nothing.
  int kind;
  int expected_target;
  // Can be negative on a very short clock, as the -485 and -50 rows show. Cuts for a low clock
  // leave it alone: with 2500 left the target falls from 62 to 31, yet the limit stays 7 x 62 =
  // 434.
  int expected_absolute;
};

// Defaults of the time control: 60 moves in 30 minutes, then 30 in 15.
const ClockCase kClockCases[] = {
    // Sudden death without increment, 30 minutes: 4500 and min(49250, 31500, 89500).
    {"SuddenDeath", 1, 180000, 180000, 0, 60, 60, 30, 1, 5, 1, 0, 1, 4500, 31500},
    // Sudden death with an increment of 5 seconds and little time left.
    {"IncrementWith2500Left", 1, 2500, 2500, 500, 60, 60, 30, 1, 5, 1, 0, 1, 500, 750},
    {"IncrementWith1200Left", 1, 1200, 1200, 500, 60, 60, 30, 1, 5, 1, 0, 1, 250, 100},
    // Just out of book with an increment above 2 seconds: 20% more.
    {"IncrementOutOfBook", 1, 2500, 2500, 500, 60, 60, 30, 1, 0, 1, 0, 1, 600, 750},
    // A target of 0 after the first step becomes 5.
    {"TargetBelowOneBecomesFive", 1, 30, 30, 0, 60, 60, 30, 1, 5, 1, 0, 1, 5, -485},
    // Without pondering a target of 1000 becomes 750.
    {"NoPonder", 1, 40000, 40000, 0, 60, 60, 30, 1, 5, 0, 0, 1, 750, 7000},
    {"UsagePlusFifty", 1, 40000, 40000, 0, 60, 60, 30, 1, 5, 1, 50, 1, 1500, 7000},
    // Opponent with 40 times our clock: 1/96; with 1.6 times: 1/3.
    {"BehindBy32", 1, 40000, 1600000, 0, 60, 60, 30, 1, 5, 1, 0, 1, 10, 7000},
    {"BehindBy1Point5", 1, 40000, 64000, 0, 60, 60, 30, 1, 5, 1, 0, 1, 333, 7000},
    // Low clock, no increment, opponent ahead: halved, quartered, or 1.
    {"LowClockHalved", 1, 2500, 3000, 0, 60, 60, 30, 1, 5, 1, 0, 1, 31, 434},
    {"LowClockQuartered", 1, 1500, 1800, 0, 60, 60, 30, 1, 5, 1, 0, 1, 9, 162},
    {"LowClockOne", 1, 900, 1000, 0, 60, 60, 30, 1, 5, 1, 0, 1, 1, -50},
    // Move-count control: share 3000, reach 2983.
    {"MoveCount", 0, 180000, 180000, 0, 60, 60, 30, 1, 5, 1, 0, 1, 2983, 20881},
    // The ponder-move search: a tenth, and three times that as the limit.
    {"PonderMoveSearch", 0, 180000, 180000, 0, 60, 60, 30, 1, 5, 1, 0, 2, 298, 894},
    // Counts of 0 must not divide: no moves left counts as one move left.
    {"NoMovesToControl", 0, 180000, 180000, 0, 0, 60, 30, 1, 5, 1, 0, 1, 6000, 42000},
    {"NegativeMovesToControl", 0, 180000, 180000, 0, -3, 60, 30, 1, 5, 1, 0, 1, 6000, 42000},
    {"NoPrimaryMoves", 0, 180000, 180000, 0, 60, 0, 30, 1, 5, 1, 0, 1, 2983, 20881},
    {"NoSecondaryMoves", 0, 180000, 180000, 0, 60, 60, 0, 61, 5, 1, 0, 1, 2983, 20881},
};

class AllocateSearchTimeTest : public testing::TestWithParam<ClockCase> {
 protected:
  // Also called directly inside tests, to clear one scenario's settings before the next.
  void SetUp() override {
    ResetGameDefaults();
    modes.ponder = 1;
    usage_percent = 0;
    modes.tournament_mode = 0;
    shared->easy_move = 0;
    shared->search_time = 0;
  }
  // Leaves the defaults behind for later tests in the same process, since these settings outlive
  // the fixture.
  void TearDown() override {
    ResetGameDefaults();
    modes.ponder = 1;
    usage_percent = 0;
    modes.tournament_mode = 0;
  }
};

TEST_P(AllocateSearchTimeTest, TargetAndAbsoluteLimit) {
  const ClockCase& c = GetParam();
  shared->sudden_death = c.sudden_death;
  shared->engine_clock = c.engine_clock;
  shared->opponent_clock = c.opponent_clock;
  shared->increment = c.increment;
  shared->moves_to_control = c.moves_to_control;
  shared->primary_moves = c.primary_moves;
  shared->secondary_moves = c.secondary_moves;
  shared->move_number = c.move_number;
  shared->moves_out_of_book = c.out_of_book;
  modes.ponder = c.ponder_on;
  usage_percent = c.usage;
  testing::internal::CaptureStdout();
  AllocateSearchTime(c.kind);
  // Ends the capture before the checks, so that their failure messages are not swallowed; the text
  // itself is dropped here.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(shared->time_limit, c.expected_target);
  EXPECT_EQ(shared->absolute_time_limit, c.expected_absolute);
}

INSTANTIATE_TEST_SUITE_P(Clocks, AllocateSearchTimeTest, testing::ValuesIn(kClockCases),
                         [](const testing::TestParamInfo<ClockCase>& info) {
                           // The row's name becomes the test's suffix, so it must be unique and
                           // hold only letters, digits or underscores.
                           return std::string(info.param.name);
                         });

// The opponent's clock is far ahead and our own is low, so both kinds of cut would apply; either
// flag alone must prevent them.
TEST_F(AllocateSearchTimeTest, TournamentModeAndComputerOpponentSkipBehindCuts) {
  for (int variant = 0; variant < 2; variant++) {
    // Clears tournament_mode from the first variant, so the second tests computer_opponent alone.
    SetUp();
    shared->sudden_death = 1;
    shared->engine_clock = 900;
    shared->opponent_clock = 1600000;
    shared->moves_out_of_book = 5;
    if (variant == 0) modes.tournament_mode = 1;
    if (variant == 1) shared->computer_opponent = 1;
    testing::internal::CaptureStdout();
    AllocateSearchTime(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shared->time_limit, 22) << variant;  // 900 / 40, neither divided nor halved
    EXPECT_EQ(out.find("behind"), std::string::npos);
  }
}

TEST_F(AllocateSearchTimeTest, SmallTargetEndsAsOneAndClearsUsage) {
  shared->sudden_death = 1;
  shared->engine_clock = 900;
  shared->opponent_clock = 1000;
  shared->moves_out_of_book = 5;
  // Starts nonzero so that the final check proves the call itself cleared it.
  usage_percent = 10;
  testing::internal::CaptureStdout();
  AllocateSearchTime(1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(shared->time_limit, 1);
  EXPECT_EQ(usage_percent, 0);
}

TEST_F(AllocateSearchTimeTest, FixedTimeAndTimebook) {
  shared->search_time = 100;
  testing::internal::CaptureStdout();
  AllocateSearchTime(1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(shared->time_limit, 100);
  EXPECT_EQ(shared->absolute_time_limit, 100);

  // Drops the fixed time, so that the limit now comes from the clock: 40000 / 40 = 1000 before the
  // time book adds its share.
  SetUp();
  shared->sudden_death = 1;
  shared->engine_clock = 40000;
  shared->opponent_clock = 40000;
  shared->moves_out_of_book = 0;
  shared->timebook_percent = 100;
  shared->timebook_span = 10;
  testing::internal::CaptureStdout();
  AllocateSearchTime(1);
  std::string out = testing::internal::GetCapturedStdout();
  // ((100 x 1000 + 10 x 100 x 1000) / 10) / 100 = 1100 more.
  EXPECT_EQ(shared->time_limit, 2100);
  EXPECT_NE(out.find(" (+11.00)"), std::string::npos) << out;
}

TEST_F(AllocateSearchTimeTest, SummaryLines) {
  // The clocks stay at their defaults, giving the SuddenDeath row's figures: the limit of 31500 is
  // 315 seconds, printed as 5:15.
  shared->sudden_death = 1;
  testing::internal::CaptureStdout();
  AllocateSearchTime(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "              time limit 45.00 (+0.00) (5:15)\n");

  // Without sudden death the line gains a surplus column; the limit of 20881 is cut to 208 whole
  // seconds, 3:28.
  SetUp();
  testing::internal::CaptureStdout();
  AllocateSearchTime(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "              time surplus   0.00  time limit 29.83 (+0.00) (3:28)\n");

  SetUp();
  shared->sudden_death = 1;
  shared->engine_clock = 40000;
  shared->opponent_clock = 1600000;
  shared->moves_out_of_book = 5;
  // 1000 less 20 percent, cut to 1/96, comes to 8, printed as 0.08. The absolute limit stays at
  // 7000, or 1:10.
  usage_percent = -20;
  shared->easy_move = 1;
  testing::internal::CaptureStdout();
  AllocateSearchTime(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ostrak is behind 32.0 on time, reducing by 1/96.\n"
            "              time limit 0.08 (+0.00) (1:10)/(-20) [easy move]\n");

  SetUp();
  testing::internal::CaptureStdout();
  AllocateSearchTime(2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
