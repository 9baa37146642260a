// Numbers from the user: the checked reader, and the rows that refuse a
// number outside what they can use and change nothing.
#include "driver/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "book/settings.h"
#include "core/game.h"
#include "core/records.h"
#include "driver/claims.h"
#include "driver/clocks.h"
#include "driver/command_output.h"
#include "driver/process.h"
#include "driver/settings.h"
#include "evaluation/evaluation.h"
#include "evaluation/terms.h"
#include "search/search.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

TEST(NumberReader, IntegersReadAsTheCommandLanguageReadsThemWithARange) {
  struct Case {
    const char* word;
    // Both bounds are inclusive: "-2147483648" is accepted with INT32_MIN as its low bound, while
    // "2147483648" is one past INT32_MAX and is refused.
    int64_t low, high;
    bool ok;
    int64_t value;
  } cases[] = {
      {"42", 0, 100, true, 42},
      {"  -7", -10, 10, true, -7},
      {"+20", 0, 100, true, 20},
      {"2:30", 0, 100, true, 2},  // what follows the number is ignored
      {"", 0, 100, true, 0},      // a missing argument reads 0
      {"abc", 0, 100, true, 0},
      {"101", 0, 100, false, 0},
      {"-1", 0, 100, false, 0},
      {"2147483648", INT32_MIN, INT32_MAX, false, 0},
      {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN},
      {"99999999999", INT32_MIN, INT32_MAX, false, 0},
      {"99999999999999999999999999", INT64_MIN, INT64_MAX, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // No case expects -12345, so finding it after a refusal proves that the reader left the
    // caller's variable alone.
    int64_t value = -12345;
    EXPECT_EQ(ReadInteger(c.word, c.low, c.high, &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -12345);
  }
}

TEST(NumberReader, DecimalsAndSizes) {
  struct DecimalCase {
    const char* word;
    bool ok;
    double value;
  } decimals[] = {
      {"2.5", true, 2.5},  {"-0.25", true, -0.25}, {"", true, 0.0},   {"7x", true, 7.0},
      {"1e400", false, 0}, {"nan", false, 0},      {"inf", false, 0}, {"-1e9", false, 0},
      {"300", true, 300},  {"300.5", false, 0},
  };
  for (const DecimalCase& c : decimals) {
    SCOPED_TRACE(c.word);
    double value = -1.0;
    // The bounds are inclusive here as well: "300" passes and "300.5" does not. "1e400" is too
    // large for a double, and "nan" needs a refusal of its own because comparisons with it are
    // false on either side of a range.
    EXPECT_EQ(ReadDecimal(c.word, -300.0, 300.0, &value), c.ok);
    if (c.ok) {
      // Exact comparison works because the accepted values, such as 2.5 and -0.25, have exact
      // binary forms.
      EXPECT_EQ(value, c.value);
    }
  }
  // K multiplies by 1024 and M by 1048576, in either case of letter. So "48K" is 48 * 1024 =
  // 49152, and "1km" is 1024 * 1048576, which is 2 to the 30th.
  struct SizeCase {
    const char* word;
    bool ok;
    int64_t value;
  } sizes[] = {
      {"48K", true, 49152},
      {"3m", true, 3 << 20},
      {"1km", true, int64_t(1) << 30},  // both suffixes apply
      {"4194304K", true, int64_t(4) << 30},
      {"99999999999M", false, 0},       // past the range given
      {"9999999999999999M", false, 0},  // past 64 bits
      {"-5", false, 0},
  };
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.word);
    int64_t value = -1;
    // The upper bound is 2 to the 50th, about 1.1e15. "99999999999M" is about 1.0e17, which fits
    // in 64 bits but not in the range, while "9999999999999999M" is about 1.0e22 and would
    // overflow if it were multiplied before being checked.
    EXPECT_EQ(ReadSize(c.word, 0, int64_t(1) << 50, &value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// The settings a refused number must leave as they were.
struct Settings {
  // Filled by a block copy in Now, so the element count and the 32-bit type must match the fields
  // of the shared block that start at primary_moves.
  int32_t time_block[11];  // the time-control block
  int search_time, smp_min_depth, smp_group_size, smp_root_split, max_threads, noise_level;
  int null_min, null_max, reduce_min, reduce_history, reduce_value, trace;
  int learn, trigger, cutoff, own_rating, opponent_rating, draw, resign, resign_moves;
  int depth_limit, move_number, kibitz, width, check, term;
  uint64_t node_limit, buckets, adaptive;
  uint32_t pawn_entries;

  // Takes a snapshot of the globals. A setting added to the struct must be filled here and pushed
  // in Values as well, or a change to it goes unnoticed.
  static Settings Now() {
    Settings s;
    // This relies on eleven 32-bit fields lying one after another from primary_moves on.
    // Reordering them in the shared block silently changes what the tests compare.
    std::memcpy(s.time_block, &shared->primary_moves, sizeof s.time_block);
    s.search_time = shared->search_time;
    s.smp_min_depth = shared->smp_min_depth;
    s.smp_group_size = shared->smp_group_size;
    s.smp_root_split = shared->smp_root_split;
    s.max_threads = shared->max_threads;
    s.noise_level = shared->noise_level;
    s.null_min = null_reduction_min;
    s.null_max = null_reduction_max;
    s.reduce_min = reduce_min_depth;
    s.reduce_history = reduce_history_limit;
    s.reduce_value = reduce_amount;
    s.trace = trace_depth;
    s.learn = modes.learning;
    s.trigger = learning_trigger;
    s.cutoff = learning_cutoff;
    s.own_rating = engine_rating;
    // The qualifier is needed because the plain name would find the member of this struct instead
    // of the global.
    s.opponent_rating = ::opponent_rating;
    s.draw = draw_score;
    s.resign = resign_score;
    s.resign_moves = resign_count;
    s.depth_limit = limits.search_depth_limit;
    s.move_number = shared->move_number;
    s.kibitz = modes.kibitz_level;
    s.width = book_width;
    s.check = check_extension;
    s.term = pawn_value;
    s.node_limit = limits.search_node_limit;
    s.buckets = hash_buckets;
    s.adaptive = adaptive_nps;
    s.pawn_entries = pawn_hash_entries;
    return s;
  }
  // Flattens the snapshot so that a failure can name a setting by its index: 0 to 10 are the time
  // block, 11 to 36 the int fields in the order of the list below, and 37 to 40 the wider ones.
  std::vector<int64_t> Values() const {
    std::vector<int64_t> v(time_block, time_block + 11);
    for (int x :
         {search_time, smp_min_depth, smp_group_size, smp_root_split, max_threads,     noise_level,
          null_min,    null_max,      reduce_min,     reduce_history, reduce_value,    trace,
          learn,       trigger,       cutoff,         own_rating,     opponent_rating, draw,
          resign,      resign_moves,  depth_limit,    move_number,    kibitz,          width,
          check,       term})
      v.push_back(x);
    // The cast can turn a large unsigned value negative, but equal values stay equal, and equality
    // is what the tests look at.
    for (uint64_t x : {node_limit, buckets, adaptive, uint64_t(pawn_entries)})
      v.push_back(static_cast<int64_t>(x));
    return v;
  }
};

// Gives each test the default settings and no log file. The defaults are set again afterwards,
// because the edge tests leave extreme clocks and limits behind.
class RefusedNumbers : public testing::Test {
 protected:
  void SetUp() override {
    modes.xboard_mode = modes.ics_mode = 0;
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    personality_loading = 0;
    saved_log = log_file;
    // The pointer is set aside, not closed, so TearDown can hand back the same open log.
    log_file = nullptr;
    ResetGameDefaults();
  }
  void TearDown() override {
    ResetGameDefaults();
    log_file = saved_log;
  }
  FILE* saved_log = nullptr;
};

// Each of these wrapped, overflowed or hung before; now each row answers with
// its usage or an out-of-range message and every setting stays as it was.
TEST_F(RefusedNumbers, EveryRowRefusesANumberItCannotUse) {
  struct Case {
    const char* line;
    // Compared as a prefix, so a row may stop before the range or the machine's limit, which need
    // not be spelled out. Rows that end in a newline pin their whole first line.
    const char* answer;  // the start of the reply
  } cases[] = {
      {"smpmin 999999999", "ERROR.  smpmin plies out of range: 999999999 (0 to 64)\n"},
      {"smpgroup 0", "ERROR.  smpgroup threads out of range"},
      {"smproot 5", "ERROR.  smproot out of range"},
      {"mt 99999999999", "ERROR.  threads out of range"},
      {"mt -1", "ERROR.  threads out of range"},
      {"selective 999999999 1", "usage: selective min max\n"},
      {"selective -2 1", "usage: selective min max\n"},
      {"selective 1 -2", "usage: selective min max\n"},
      {"reduce value -8", "ERROR.  reduce value out of range"},
      {"reduce history 101", "ERROR.  reduce history out of range"},
      {"reduce mindepth 1e999", "ERROR.  reduce mindepth out of range"},
      {"extensions check nan", "ERROR.  extensions plies out of range"},
      {"level 0 99999999 0", "ERROR.  level minutes out of range"},
      {"level 999999999 1 999999999", "ERROR.  level moves out of range"},
      {"level -5 5 0", "ERROR.  level moves out of range: -5 (0 to 100000)\n"},
      {"level -2147483648 5 0", "ERROR.  level moves out of range"},
      {"level 40 5 -1", "ERROR.  level increment out of range"},
      {"time 40 99999999", "ERROR.  time minutes out of range"},
      {"time 40 120 sd 30 99999999999", "ERROR.  time increment out of range"},
      {"timeleft -2147483648 0", "ERROR.  timeleft seconds out of range"},
      {"timeleft 0 99999999", "ERROR.  timeleft seconds out of range"},
      {"surplus 99999999999", "ERROR.  surplus minutes out of range"},
      {"clock 99999999999", "ERROR.  clock minutes out of range"},
      {"clock 5 1:99999999999", "ERROR.  clock minutes out of range"},
      {"settc -1 5 5", "ERROR.  settc moves out of range"},
      {"operator 99999999999", "ERROR.  operator seconds out of range"},
      {"st 30000000", "ERROR.  st seconds out of range: 30000000 (0 to 6000000)\n"},
      {"st -1", "ERROR.  st seconds out of range"},
      {"sd -3", "ERROR.  depth out of range"},
      {"sd 99999999999", "ERROR.  depth out of range"},
      {"sn -1", "ERROR.  sn nodes out of range"},
      {"learn 99999999999 1", "ERROR.  learn trigger out of range"},
      {"learn 99999999999", "ERROR.  learn out of range"},
      {"reset 99999999999", "ERROR.  reset move number out of range"},
      {"rating 99999999999 2300", "ERROR.  rating out of range"},
      {"rating 2500 -99999999999", "ERROR.  rating out of range"},
      {"resign 99999999999", "ERROR.  resign score out of range"},
      {"resign 5 99999999999", "ERROR.  resign count out of range"},
      {"drawscore 99999999999", "ERROR.  drawscore out of range"},
      {"drawscore -99999999999", "ERROR.  drawscore out of range"},
      {"noise -1", "ERROR.  noise out of range"},
      {"trace 99999999999",
       "Sorry, but I can't display traces unless compiled with -DTRACE\n"
       "ERROR.  trace depth out of range"},
      {"kibitz 99999999999", "ERROR.  kibitz level out of range"},
      {"whisper 16", "ERROR.  whisper level out of range"},
      {"adaptive 1e999 1 2 3 4", "ERROR.  adaptive NPS out of range"},
      {"adaptive 1 2 3 4 99999999999M", "ERROR.  adaptive size out of range"},
      {"hash 99999999999",
       "ERROR.  hash table size 99999999999 is more than this machine can give"},
      {"hash 999999999999999999999999", "ERROR.  hash table size"},
      {"hashp 99999999999", "ERROR.  pawn hash table size 99999999999 is more than this machine"},
      {"cache 99999999999", "ERROR.  cache size 99999999999 is more than this machine can give"},
      {"cache -5", "ERROR.  cache size out of range"},
      {"evaluation 1 99999999999", "ERROR.  evaluation value out of range"},
      {"bookw freq 1e999", "ERROR.  bookw weight out of range"},
      {"book create games.pgn 99999999999", "ERROR.  create maxply out of range"},
      {"book create games.pgn 60 -1", "ERROR.  create minplay out of range"},
      {"book create games.pgn 60 1 101", "ERROR.  create win/lose out of range"},
      {"book width 0", "ERROR.  book width out of range"},
      {"perft 99999999999", "usage:  perft <maxply>"},
      {"annotate g.pgn w 1-99999999999 1 5", "ERROR.  annotate moves out of range"},
      {"annotate g.pgn w 1 1 99999999999", "ERROR.  annotate time out of range"},
      {"test suite.epd 99999999999", "ERROR.  test exitcnt out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Taken anew for each row, so a setting that slips through is reported under the row that
    // changed it and not under the rows after it.
    const std::vector<int64_t> before = Settings::Now().Values();
    CapturedRun out = RunCaptured(c.line);
    // A refused number still counts as a handled command, so the caller does not go on to treat
    // the line as something else, such as a move.
    EXPECT_EQ(out.result, kCommandDone);
    // When the reply is shorter than the expected start, compare gives a nonzero result and the
    // check fails without reading past the end.
    EXPECT_EQ(out.text.compare(0, std::strlen(c.answer), c.answer), 0) << out.text;
    // Rows such as "resign 5 99999999999" put a good number before the bad one. They pass only if
    // the row checks all its numbers before it stores the first.
    const std::vector<int64_t> after = Settings::Now().Values();
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(after[i], before[i]) << "setting " << i;
  }
}

// Numbers inside the ranges still do what they always did, up to the edges.
TEST_F(RefusedNumbers, NumbersAtTheEdgesOfTheRangesAreTaken) {
  Output("sd 100");  // past the last iteration: no limit, as an interface means it
  EXPECT_EQ(limits.search_depth_limit, 100);
  Output("sd 0");
  Output("st 6000000");
  // Times are kept in hundredths of a second, so 6000000 seconds become 600000000, well inside 32
  // bits.
  EXPECT_EQ(shared->search_time, 600000000);
  Output("st 0");
  Output("selective 0 64");
  EXPECT_EQ(null_reduction_min, 0);
  // Plies are stored as four times the number plus 4, so 64 gives 260, and below 2 and 3 give 12
  // and 16. A minimum of 0 is stored as 0 and not as 4.
  EXPECT_EQ(null_reduction_max, 260);
  // A saved personality writes "selective -1 -1" for the null move off.
  EXPECT_EQ(Output("selective -1 -1"), "null move disabled.\n");
  Output("selective 2 3");
  EXPECT_EQ(null_reduction_min, 12);
  EXPECT_EQ(null_reduction_max, 16);
  // The arguments are moves, minutes and an increment in seconds. 100000 minutes are 6000000
  // seconds, so the clock and the increment both come to 600000000 hundredths.
  Output("level 100000 100000 6000000");
  EXPECT_EQ(shared->primary_moves, 100000);
  EXPECT_EQ(shared->engine_clock, 600000000);
  EXPECT_EQ(shared->increment, 600000000);
  // A clock, a control and an increment together stay inside the clock's
  // field: the sum is held there, never wrapped.
  shared->moves_to_control = 1;
  ChargeClock(0, 0);
  // The old clock, the new control and the increment are 600000000 each, which makes 1800000000
  // and still fits.
  EXPECT_EQ(shared->engine_clock, 1800000000);
  // The count is set to 1 again so that the next charge also reaches the control. It adds another
  // 1200000000, and the sum of 3000000000 is above INT32_MAX, so the clock stops at that limit.
  shared->moves_to_control = 1;
  ChargeClock(0, 0);
  EXPECT_EQ(shared->engine_clock, INT32_MAX);
  Output("timeleft -6000000 6000000");
  // A clock may be below zero, unlike the time per move or the increment. The first number,
  // -6000000 seconds, is the one that arrives here.
  EXPECT_EQ(shared->opponent_clock, -600000000);
  // The number is in hundredths of a pawn, so -10000 is shown as -100.00.
  EXPECT_EQ(Output("drawscore -10000"), "draw score set to -100.00 pawns.\n");
  Output("drawscore 1");
}

// A "read" whose time control has a negative secondary count ends: the count
// can never bring the moves to the next control above 0.
TEST_F(RefusedNumbers, ReadEndsWhateverTheSecondaryCount) {
  std::string directory = MakeScratchDirectory("read");
  ASSERT_FALSE(directory.empty());
  WriteWholeFile(directory + "/game.pgn", "1. e4 e5 *\n");
  shared->primary_moves = 0;
  // With no primary moves and a negative secondary count, adding the count again and again moves
  // further from zero. A loop that waits for a positive result would not end, and this test would
  // hang instead of failing.
  shared->secondary_moves = -5;
  std::string out = Output("read " + directory + "/game.pgn");
  EXPECT_NE(out.find("NOTICE: -1 moves to next time control\n"), std::string::npos) << out;
  // Reading the game left the shared position after 1. e4 e5, and the fixture does not set up the
  // board, so the starting position, the side to move and the move number are put back by hand.
  SetInitialPosition(&shared->block[0]->ply_state[0]);
  game.wtm = 1;
  shared->move_number = 1;
}

}  // namespace

namespace {

// Sanitizer builds reserve far more address space than any limit below.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
// A constant, where an #if around the test would also do, lets the test compile in both kinds of
// build and be listed as skipped.
constexpr bool kSanitized = false;
#endif

// Settings that once made every search endless: the search still ends on its
// depth and time limits, because the rows refuse them.
TEST(SettingsAndTheSearch, NoSettingHangsTheSearch) {
  const char* settings[] = {
      "selective -2 1",
      "selective 999999999 1",
      "reduce value -8",
      "level -2147483648 5 0",
  };
  for (const char* setting : settings) {
    SCOPED_TRACE(setting);
    // Each setting gets a process of its own. An endless search would then hold up the child
    // alone, and the wait below gives up at its limit.
    EngineProcess engine;
    engine.Start();
    engine.Send(std::string(setting) + "\nsd 2\nst 0.2\neasy\ne2e4\n");
    // The prompt for White's second move appears after the engine has answered e2e4, so seeing it
    // proves that the search for Black's reply ended.
    EXPECT_TRUE(engine.ReadUntil("White(2): ", 20)) << engine.output();
    engine.Send("quit\n");
    EXPECT_EQ(engine.Wait(), 0);
  }
}

// A table the machine cannot give is refused by the row, also from the rc
// file at start-up, and the engine goes on with the tables it has.
TEST(TableSizes, ASizeTheMachineCannotGiveIsRefused) {
  EngineProcess engine;
  engine.WriteFile("ostrak.rc", "hash 99999999999\nhashp 99999999999\n");
  // The variable points the engine at its own scratch directory, so the file written above is the
  // one read at start-up.
  engine.Start({}, {{"OSTRAK_RC_PATH", engine.directory()}});
  // Without an argument these rows report the current sizes, which shows what the refused lines of
  // the rc file left in place.
  engine.Send("hash\nhashp\nquit\n");
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  EXPECT_NE(out.find("ERROR.  hash table size 99999999999 is more than this machine can give: "
                     "at most "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR.  pawn hash table size 99999999999 is more than this machine"),
            std::string::npos);
  // The text "hash table memory" also occurs inside the pawn table's line. The sizes differ, 3M
  // against 1M, so this search cannot be satisfied by the wrong line.
  EXPECT_NE(out.find("hash table memory =    3M bytes.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pawn hash table memory =    1M bytes.\n"), std::string::npos) << out;
}

// An allocation that fails at a later "hash" keeps the old table and says
// so, where it used to end the process without a word.
TEST(TableSizes, AFailedAllocationKeepsTheOldTable) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit breaks the sanitizer runtime";
  EngineProcess engine;
  // The limit of 256M is half of each table asked for below. The request passes the row's own
  // check on size and fails in the allocation, which is the path under test.
  engine.LimitAddressSpace(size_t(256) << 20);
  engine.Start();
  // The two bare rows report the sizes after the failures. The last "hash 6M" shows that a table
  // which fits can still replace the one that was kept.
  engine.Send("hash 512M\nhashp 512M\nhash\nhashp\nhash 6M\nquit\n");
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  // 512M is 512 * 1048576 = 536870912 bytes.
  EXPECT_NE(out.find("ERROR.  unable to allocate 536870912 bytes, hash table kept as it was.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(
      out.find("ERROR.  unable to allocate 536870912 bytes, pawn hash table kept as it was.\n"),
      std::string::npos);
  EXPECT_NE(out.find("hash table memory =    3M bytes.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pawn hash table memory =    1M bytes.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("hash table memory =    6M bytes.\n"), std::string::npos) << out;
}

}  // namespace
