// The settings commands: table sizes, display options, search settings,
// threads, the log, paths and the tablebase rows.
#include "tablebases/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "book/settings.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/command_output.h"
#include "driver/settings.h"
#include "evaluation/evaluation.h"
#include "search/search.h"
#include "search/settings.h"
#include "support/engine.h"

namespace {

// Fixture for the settings commands, which write straight into process-wide globals. SetUp resets
// only the few globals that decide how a command behaves or what it prints. A test that changes
// another setting must either put it back itself or leave a value that later tests can live with.
class Settings : public testing::Test {
 protected:
  // Each of these would change the results below: a running search makes "hash" answer busy and
  // "mt" abort, xboard_mode turns "beep" into a command, and personality_loading silences the
  // reports of "extensions" and "selective". The mask 0xcff sets bits 0 to 7, 10 and 11.
  void SetUp() override {
    modes.xboard_mode = 0;
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    personality_loading = 0;
  }
  // The display tests leave other masks behind, so the mask is put back for tests that do not go
  // through this SetUp.
  void TearDown() override { shared->display_mask = 0xcff; }
};

// A bucket takes 48 bytes and the bucket count is a power of two, so a size is rounded down: 100M
// gives 2097152 buckets, and 2097152 * 48 is 96M. The rows run in order and build on each other.
// After the refused "47K" and the bare "hash", the count must still be the one set by "hash 100M".
TEST_F(Settings, HashSizesComeFromTheTable) {
  struct Case {
    const char* line;
    uint64_t buckets;
    const char* text;
  } cases[] = {
      {"hash 48K", 1024, "hash table memory =   48K bytes.\n"},
      {"hash=49152", 1024, "hash table memory =   48K bytes.\n"},
      {"hash 100M", 2097152, "hash table memory =   96M bytes.\n"},
      {"hash 47K", 2097152, "ERROR.  Minimum hash table size is 48K bytes.\n"},
      {"hash", 2097152, "hash table memory =   96M bytes.\n"},
      {"hash 3m", 65536, "hash table memory =    3M bytes.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CapturedRun out = RunCaptured(c.line);
    EXPECT_EQ(out.result, kCommandDone);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(hash_buckets, c.buckets);
    // Count minus one works as an index mask only because the count is a power of two. The two
    // globals must change together.
    EXPECT_EQ(hash_mask, c.buckets - 1);
  }
}

// An entry takes 32 bytes here: 16K / 32 is 512 and 1M / 32 is 32768. As with the main table, a
// refused size and a bare command keep the entries of the row before.
TEST_F(Settings, PawnHashSizes) {
  struct Case {
    const char* line;
    uint32_t entries;
    const char* text;
  } cases[] = {
      {"hashp 16K", 512, "pawn hash table memory =   16K bytes.\n"},
      {"hashp 15k", 512, "ERROR.  Minimum pawn hash table size is 16K bytes.\n"},
      {"hashp 1M", 32768, "pawn hash table memory =    1M bytes.\n"},
      {"hashp", 32768, "pawn hash table memory =    1M bytes.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Output(c.line), c.text);
    EXPECT_EQ(pawn_hash_entries, c.entries);
    EXPECT_EQ(pawn_hash_mask, c.entries - 1);
  }
}

TEST_F(Settings, TableSizesAreBusyWhileSearching) {
  shared->thinking = 1;
  // The count is read before the commands run, so the check does not depend on which size an
  // earlier test left.
  uint64_t buckets = hash_buckets;
  EXPECT_EQ(RunCaptured("hash 1M").result, kCommandBusy);
  EXPECT_EQ(RunCaptured("hashp 1M").result, kCommandBusy);
  EXPECT_EQ(hash_buckets, buckets);
  shared->thinking = 0;
}

// Sizes are read in 64 bits: 4 GB does not wrap to nothing, and a size past
// 2^50 bytes (or a negative one) is refused and changes nothing.
TEST_F(Settings, SizeSuffixesInSixtyFourBitsWithARange) {
  // The first argument is a speed and its suffixes are decimal, so 1.5M is 1500000. The four sizes
  // use binary suffixes, so 4194304K is 2^32 bytes, the first value that would become 0 in 32
  // bits.
  std::string out = Output("adaptive 1.5M 4194304K 8192M 16k 1048576M");
  EXPECT_EQ(out,
            "adaptive estimated NPS =  1500K\n"
            "adaptive minimum hsize =  4096M\n"
            "adaptive maximum hsize =  8192M\n"
            "adaptive minimum psize =    16K\n"
            "adaptive maximum psize =  1048576M\n");
  EXPECT_EQ(adaptive_nps, 1500000u);
  EXPECT_EQ(adaptive_hash_min, uint64_t(4) << 30);
  EXPECT_EQ(adaptive_hash_max, uint64_t(8) << 30);
  EXPECT_EQ(adaptive_pawn_min, 16384u);
  EXPECT_EQ(adaptive_pawn_max, uint64_t(1) << 40);
  // The first four arguments are valid and only the last is out of range. The speed checked below
  // is still 1500000, so the arguments are all checked before the first one is stored.
  EXPECT_EQ(Output("adaptive 1 2 3 4 99999999999M"),
            "ERROR.  adaptive size out of range: 99999999999M (0 to 1125899906842624)\n");
  EXPECT_EQ(Output("adaptive 2k 1km -5 0 0"),
            "ERROR.  adaptive size out of range: -5 (0 to 1125899906842624)\n");
  EXPECT_EQ(adaptive_nps, 1500000u);
  // Both suffixes apply.
  Output("adaptive 2k 1km 0 0 0");
  EXPECT_EQ(adaptive_nps, 2000u);
  // 1km is 1 * 2^10 * 2^20, which is 2^30. A minimum of 2^30 is accepted beside a maximum of 0, so
  // the command does not compare the two.
  EXPECT_EQ(adaptive_hash_min, uint64_t(1) << 30);
  EXPECT_EQ(adaptive_hash_max, 0u);

  EXPECT_EQ(Output("adaptive 1 2 3"), "usage:  adaptive NPS min max\n");
  EXPECT_EQ(adaptive_nps, 2000u);
  // SetUp does not reset the adaptive values, so the test clears them itself.
  Output("adaptive 0 0 0 0 0");
}

// Each row sets its own starting mask, so the order of the rows does not matter. An option sets
// one bit and its "no" form clears it: "ply1" turns 0xc80 into 0xe80, and "nonodes" turns 0xdff
// into 0xcff. Names may be shortened, and the first match wins: "mov" selects the move numbers
// (0x40), only the full "moves" selects 0x20, and a bare "no" falls on the time option.
TEST_F(Settings, DisplayOptions) {
  struct Case {
    const char* line;
    int mask_before;
    int mask_after;
    const char* text;
  } cases[] = {
      {"display nomoves", 0xcff, 0xcdf, "don't display ply-1 moves as they are searched.\n"},
      {"display mov", 0xc80, 0xcc0, "display move numbers in variations.\n"},
      {"display moves", 0xc80, 0xca0, "display ply-1 moves as they are searched.\n"},
      {"display no", 0xcff, 0xcfe, "don't display time for moves played in game.\n"},
      {"display nostats", 0xcff, 0xcf7, "don't.display statistics at end of each search.\n"},
      {"display ply1", 0xc80, 0xe80, "display ply-1 moves/evaluations.\n"},
      {"display nonodes", 0xdff, 0xcff, "don't display ply-1 node counts after each iteration.\n"},
      {"display xyz", 0xcff, 0xcff, ""},
      // Clearing keeps only the low twelve bits.
      {"display notime", 0x1fff, 0xffe, "don't display time for moves played in game.\n"},
      // Without the general class the message is not shown.
      {"display time", 0x0, 0x1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    shared->display_mask = c.mask_before;
    EXPECT_EQ(Output(c.line), c.text);
    EXPECT_EQ(shared->display_mask, c.mask_after);
  }
  // 0x205 is bits 0, 2 and 9, one for each line of the listing. It shares no bit with 0xc80, the
  // mask under which the messages above appear, so the listing is printed even when such messages
  // are held back. Listing must not alter the mask.
  shared->display_mask = 0x205;
  EXPECT_EQ(Output("display *"),
            "display time for moves\n"
            "display variation at end of iteration.\n"
            "display ply-1 moves and evaluations.\n");
  EXPECT_EQ(shared->display_mask, 0x205);
}

TEST_F(Settings, DisplayWithoutAnOptionDrawsTheSavedPosition) {
  RefreshSavedPosition();
  std::string out = Output("display");
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the board's top border. The rank 8 expected below is that of the starting position. The test
  // sets up no position itself and relies on the game still standing there.
  EXPECT_EQ(out.rfind("\n       +---+---+---+", 0), 0u) << out;
  EXPECT_NE(out.find("   8  |<R>|<N>|<B>|<Q>|<K>|<B>|<N>|<R>|\n"), std::string::npos) << out;
}

// The rows run in order, and a row with a bad or missing argument expects the value left by the
// row before it. The commands answer a bad word differently: "ansi" stays silent, "batch" prints
// its usage, "speech" reports its present state, and "output" does both.
TEST_F(Settings, OnOffRowsAndTheirUsage) {
  struct Case {
    const char* line;
    // Points at the global that the command writes, so one loop can check settings of unrelated
    // modules. The alarm setting holds the character itself, 7 when on and 0 when off, not a 0/1
    // flag.
    int* setting;
    int value;
    const char* text;
  } cases[] = {
      {"ansi off", &colour_output, 0, ""},
      {"ansi maybe", &colour_output, 0, ""},
      {"ansi", &colour_output, 0, "usage:  ansi on|off\n"},
      {"ansi on", &colour_output, 1, ""},
      {"alarm off", &alarm_character, 0, ""},
      {"alarm", &alarm_character, 0, "usage:  alarm on|off\n"},
      {"alarm on", &alarm_character, 7, ""},
      {"batch on", &modes.batch_mode, 1, ""},
      {"batch yes", &modes.batch_mode, 1, "usage:  batch on|off\n"},
      {"batch off", &modes.batch_mode, 0, ""},
      {"swindle off", &swindle_mode, 0, ""},
      {"swindle", &swindle_mode, 0, "usage:  swindle on|off\n"},
      {"swindle on", &swindle_mode, 1, ""},
      {"speech off", &modes.speech, 0, "Audio output disabled\n"},
      {"speech maybe", &modes.speech, 0, "Audio output disabled\n"},
      {"speech", &modes.speech, 0, "usage:  speech on|off\n"},
      {"output long", &long_algebraic, 1, "output moves in long algebraic format\n"},
      {"output wide", &long_algebraic, 1,
       "usage:  output long|short\noutput moves in long algebraic format\n"},
      {"output short", &long_algebraic, 0, "output moves in short algebraic format\n"},
      {"output", &long_algebraic, 0, "usage:  output long|short\n"},
      {"trace 3", &trace_depth, 3,
       "Sorry, but I can't display traces unless compiled with -DTRACE\ntrace=3\n"},
      {"trace 0", &trace_depth, 0,
       "Sorry, but I can't display traces unless compiled with -DTRACE\ntrace=0\n"},
      {"trace", &trace_depth, 0,
       "Sorry, but I can't display traces unless compiled with -DTRACE\n"
       "usage:  trace <depth>\n"},
      {"drawscore 25", &draw_score, 25, "draw score set to    0.25 pawns.\n"},
      {"drawscore 3 4", &draw_score, 25, "usage:  drawscore <n>\n"},
      {"drawscore", &draw_score, 25, "draw score set to    0.25 pawns.\n"},
      {"drawscore 1", &draw_score, 1, "draw score set to    0.01 pawns.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CapturedRun out = RunCaptured(c.line);
    EXPECT_EQ(out.result, kCommandDone);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(*c.setting, c.value);
  }
  // "beep" is a command only for an interface.
  EXPECT_EQ(RunCaptured("beep").result, kNotCommand);
  modes.xboard_mode = 1;
  EXPECT_EQ(RunCaptured("beep").result, kCommandDone);
  modes.xboard_mode = 0;
}

// Extensions are stored in quarter plies: 0.5 becomes 2 and 0.75 becomes 3. Values are held
// between 0 and 4, so 1.5 gives 4 and -1 gives 0. An option may be shortened to its first letter,
// and an unknown one changes nothing.
TEST_F(Settings, Extensions) {
  struct Case {
    const char* line;
    // The three values expected after the row, including those the row does not touch. The first
    // row therefore needs one-reply and mate to be 3 already when the test starts.
    int check, onerep, mate;
  } cases[] = {
      {"extensions check 1.5", 4, 3, 3},  // held at the limit
      {"extensions mate -1", 4, 3, 0},
      {"extensions onerep 0.5", 4, 2, 0},
      {"extensions o 0.75", 4, 3, 0},
      {"extensions check", 0, 3, 0},  // a missing value counts as 0
      {"extensions nothing 1", 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Output(c.line);
    EXPECT_EQ(check_extension, c.check);
    EXPECT_EQ(one_reply_extension, c.onerep);
    EXPECT_EQ(mate_threat_extension, c.mate);
  }
  EXPECT_EQ(Output("extensions"),
            "one-reply extension..................0.75\n"
            "in-check extension...................0.00\n"
            "mate thrt extension..................0.00\n");
  // While a personality is loading the value is still stored, but nothing is reported.
  personality_loading = 1;
  EXPECT_EQ(Output("extensions check 1"), "");
  EXPECT_EQ(check_extension, 4);
  personality_loading = 0;
  // Brings mate back to 3, the value the first row expects. The check and one-reply values already
  // stand at 4 and 3.
  Output("extensions mate 0.75");
  EXPECT_EQ(mate_threat_extension, 3);
}

// A null move depth n is stored as (n + 1) * 4 quarter plies: 2 becomes 12 and 3 becomes 16. The
// pair 0 0 is the exception and stores 0, not 4, which disables the null move.
TEST_F(Settings, SelectiveAndReduce) {
  EXPECT_EQ(Output("selective 0 0"), "null move disabled.\n");
  EXPECT_EQ(null_reduction_min, 0);
  EXPECT_EQ(null_reduction_max, 0);
  EXPECT_EQ(Output("selective 2 3"), "null depth set to 2/3 (min/max)\n");
  EXPECT_EQ(null_reduction_min, 12);
  EXPECT_EQ(null_reduction_max, 16);
  EXPECT_EQ(Output("selective 1"), "usage: selective min max\nnull depth set to 2/3 (min/max)\n");
  personality_loading = 1;
  EXPECT_EQ(Output("selective 1 2"), "");
  // (1 + 1) * 4 is 8: as with the extensions, loading a personality hides the report but not the
  // change.
  EXPECT_EQ(null_reduction_min, 8);
  personality_loading = 0;
  Output("selective 2 3");

  EXPECT_EQ(Output("reduce"),
            "usage:  reduce option value\n"
            "current values are:\n"
            "reduce mindepth 1.0\n"
            "reduce history   60%\n"
            "reduce value    1.0\n");
  // The reduce options take different units. "mindepth" is given in plies and stored in quarters,
  // so 1.5 becomes 6. "history" is a plain percentage. "value" is given in quarters already, so 8
  // is stored as 8 and reported as 2.0.
  Output("reduce mindepth 1.5");
  EXPECT_EQ(reduce_min_depth, 6);
  Output("reduce history 75");
  EXPECT_EQ(reduce_history_limit, 75);
  EXPECT_EQ(Output("reduce value 8"),
            "current values are:\n"
            "reduce mindepth 1.5\n"
            "reduce history   75%\n"
            "reduce value    2.0\n");
  EXPECT_EQ(reduce_amount, 8);
  // Puts back the values that the bare "reduce" listed above, since SetUp does not reset them. In
  // stored units they are 4, 60 and 4.
  Output("reduce mindepth 1");
  Output("reduce history 60");
  Output("reduce value 4");
}

TEST_F(Settings, NoiseAndThreadSettings) {
  EXPECT_EQ(Output("noise"), "usage:  noise <n>\n");
  EXPECT_EQ(Output("noise 1000"), "noise level set to 1000.\n");
  EXPECT_EQ(shared->noise_level, 1000);
  Output("noise 200000");

  // The depth is typed in plies but stored, and reported, in quarter plies: 3 becomes 12.
  EXPECT_EQ(Output("smpmin 3"), "minimum thread depth set to 12\n");
  EXPECT_EQ(shared->smp_min_depth, 12);
  EXPECT_EQ(Output("smpmin"), "usage:  smpmin <plies>\n");
  EXPECT_EQ(Output("smpgroup 3"), "maximum thread group size set to 3\n");
  EXPECT_EQ(shared->smp_group_size, 3);
  Output("smpgroup 4");
  EXPECT_EQ(Output("smproot 0"), "SMP search split at ply > 1\n");
  EXPECT_EQ(shared->smp_root_split, 0);
  EXPECT_EQ(Output("smproot 1"), "SMP search split at ply >= 1\n");

  // Thread 1 starts with no work, so the checks below can tell whether "mt" has told it to leave.
  shared->thread_work[1] = nullptr;
  // This test expects a build with CPUS=2. A larger number is cut to that limit, not refused, and
  // thread 1 is still within it, so its work pointer stays null.
  EXPECT_EQ(Output("mt 4"),
            "ERROR - Ostrak was compiled with CPUS=2.  mt can not exceed this value.\n"
            "max threads set to 2\n");
  EXPECT_EQ(shared->max_threads, 2);
  EXPECT_EQ(shared->thread_work[1].load(), nullptr);
  EXPECT_EQ(Output("smpmt=1"), "max threads set to 1\n");
  // With the maximum lowered to 1, thread 1 is one too many and is told to leave through its work
  // pointer.
  EXPECT_EQ(shared->thread_work[1].load(), kThreadLeave);
  EXPECT_EQ(Output("mt"), "usage:  smpmt=<threads>\n");
  EXPECT_EQ(Output("mt 0"), "parallel threads disabled.\n");
  EXPECT_EQ(shared->max_threads, 0);
  // "mt" stops a running search without changing anything.
  shared->pondering = 1;
  EXPECT_EQ(RunCaptured("mt 2").result, kCommandAbort);
  EXPECT_EQ(shared->max_threads, 0);
  shared->pondering = 0;
  // Removes the leave mark, which would otherwise still be there for a later test that uses thread
  // 1.
  shared->thread_work[1] = nullptr;
}

TEST_F(Settings, Modes) {
  // "match" is accepted although the usage text does not name it. It reports normal mode and
  // leaves the tournament flag at 0, and shows only in the book weights.
  EXPECT_EQ(Output("mode match"), "normal mode.\n");
  EXPECT_EQ(modes.tournament_mode, 0);
  EXPECT_FLOAT_EQ(book_weight_learn, 1.0f);
  EXPECT_FLOAT_EQ(book_weight_freq, 0.2f);
  EXPECT_FLOAT_EQ(book_weight_cap, 0.1f);
  EXPECT_FLOAT_EQ(book_weight_eval, 0.1f);
  EXPECT_EQ(Output("mode tournament"),
            "use 'settc' command if a game is restarted after ostrak\n"
            "has been terminated for any reason.\n"
            "tournament mode.\n");
  EXPECT_EQ(modes.tournament_mode, 1);
  EXPECT_EQ(Output("mode"), "tournament mode.\n");
  // "mode" compares whole words; another word means normal mode.
  EXPECT_EQ(Output("mode tourn"), "usage:  mode normal|tournament\nnormal mode.\n");
  EXPECT_EQ(modes.tournament_mode, 0);
  // The weights that "mode match" set must be gone by now: frequency is 1.0 instead of 0.2, the
  // cap 0.7 instead of 0.1 and evaluation 0.5 instead of 0.1.
  EXPECT_FLOAT_EQ(book_weight_freq, 1.0f);
  EXPECT_FLOAT_EQ(book_weight_cap, 0.7f);
  EXPECT_FLOAT_EQ(book_weight_eval, 0.5f);
  EXPECT_EQ(Output("mode"), "normal mode.\n");
}

// The tablebase rows with a registration that finds no table.
class TablebaseRows : public Settings {
 protected:
  // The base SetUp has to be called by hand because this override replaces it. The path is saved
  // before it is overwritten, and "./TB" is what the "egtb" report must echo. The enabled flag is
  // cleared so that "egtb" takes its first-time route.
  void SetUp() override {
    Settings::SetUp();
    std::strcpy(saved_path, tablebase_path);
    std::strcpy(tablebase_path, "./TB");
    tablebases_enabled = 0;
    tablebase_piece_limit = 0;
  }
  void TearDown() override {
    std::strcpy(tablebase_path, saved_path);
    tablebases_enabled = 0;
    tablebase_piece_limit = 0;
    Settings::TearDown();
  }
  // As large as the 128-byte path buffer it is copied from, because strcpy checks no length.
  char saved_path[128];
};

TEST_F(TablebaseRows, EgtbFindsNoTableAndStaysDisabled) {
  const char* first =
      "EGTB access enabled\n"
      "using tbpath=./TB\n"
      "0 piece tablebase files found\n";
  // The first "egtb" registers the tables. With none found the enabled flag stays 0, so the next
  // "egtb 5" registers again and its number is not taken as a piece limit.
  EXPECT_EQ(Output("egtb"), first);
  EXPECT_EQ(tablebases_enabled, 0);
  EXPECT_EQ(Output("egtb 5"), first);  // still the first time
  EXPECT_EQ(tablebase_piece_limit, 0);
}

TEST_F(TablebaseRows, EgtbAfterTheTablesWereEnabled) {
  // The flag is set by hand because no table can be found here. "egtb" then only sets the limit: 7
  // is held at 5, 4 is taken as it is, and the two numbers of "3 4" leave it at 4.
  tablebases_enabled = 1;
  EXPECT_EQ(Output("egtb 7"), "");
  EXPECT_EQ(tablebase_piece_limit, 5);
  EXPECT_EQ(Output("egtb 4"), "");
  EXPECT_EQ(tablebase_piece_limit, 4);
  EXPECT_EQ(Output("egtb 3 4"), "");
  EXPECT_EQ(tablebase_piece_limit, 4);
  EXPECT_EQ(Output("egtb"), "");  // no table line without a table
}

TEST_F(TablebaseRows, PathRows) {
  char saved_book[128], saved_log[128], saved_personality[128];
  std::strcpy(saved_book, book_path);
  std::strcpy(saved_log, log_path);
  std::strcpy(saved_personality, personality_path);

  // The parentheses mark a list of paths and are stripped, while the separators inside are stored
  // as typed. Each accepted "tbpath" registers again, which is why it prints the count of files
  // found.
  EXPECT_EQ(Output("tbpath (/a/b,/c;d)"), "0 piece tablebase files found\n");
  EXPECT_STREQ(tablebase_path, "/a/b,/c;d");
  EXPECT_EQ(Output("tbpath=/x/y"), "0 piece tablebase files found\n");
  EXPECT_STREQ(tablebase_path, "/x/y");
  // Without the closing parenthesis the list is refused and the earlier path stays.
  EXPECT_EQ(Output("tbpath (/p,/q"), "ERROR multiple paths must be enclosed in ( and )\n");
  EXPECT_STREQ(tablebase_path, "/x/y");
  EXPECT_EQ(Output("tbpath"), "usage:  bookpath|perspath|logpath|tbpath <path>\n");
  // A leading part selects the row but stores nothing.
  EXPECT_EQ(Output("tbpat /z"), "");
  EXPECT_STREQ(tablebase_path, "/x/y");

  Output("bookpath /books/here");
  EXPECT_STREQ(book_path, "/books/here");
  Output("bookpath (/one,/two)");
  EXPECT_STREQ(book_path, "/one,/two");
  Output("logpath ./logs");
  EXPECT_STREQ(log_path, "./logs");
  Output("perspath /pers");
  EXPECT_STREQ(personality_path, "/pers");
  // Unlike "bookpath", "perspath" does not take a path in parentheses, so the earlier one remains.
  Output("perspath (/p1)");
  EXPECT_STREQ(personality_path, "/pers");

  // A path is held in its 128-byte buffer: a word is at most 127 characters.
  std::string long_path(300, 'p');
  Output("bookpath " + long_path);
  EXPECT_EQ(std::string(book_path), std::string(127, 'p'));

  // The fixture restores only the tablebase path, so the other three are put back here.
  std::strcpy(book_path, saved_book);
  std::strcpy(log_path, saved_log);
  std::strcpy(personality_path, saved_personality);
}

TEST_F(TablebaseRows, CacheSizes) {
  size_t saved = cache_size;
  // A size is required.
  EXPECT_EQ(Output("cache"), "usage:  cache <size>\n");
  EXPECT_EQ(cache_size, saved);
  EXPECT_EQ(Output("cache 2M"), "EGTB cache memory =    2M bytes.\n");
  EXPECT_EQ(cache_size, 2097152u);
  EXPECT_NE(cache_memory, nullptr);
  EXPECT_EQ(Output("cache=1024k"), "EGTB cache memory =    1M bytes.\n");
  EXPECT_EQ(cache_size, 1048576u);
}

// The log: its tail, its number and what "log off" removes.
class LogRows : public Settings {
 protected:
  // The streams already open are set aside and the globals cleared, so the log commands under test
  // cannot close or write to them. Logging goes to a fresh scratch directory, and number 0 makes
  // the first "log on" create log.001. If the directory cannot be made, the assertion ends SetUp
  // and the test body is skipped, but TearDown still runs.
  void SetUp() override {
    Settings::SetUp();
    std::strcpy(saved_path, log_path);
    saved_number = next_log_number;
    saved_log = log_file;
    saved_history = history_file;
    std::strcpy(saved_name, log_file_name);
    log_file = nullptr;
    history_file = nullptr;
    directory = MakeScratchDirectory("log");
    ASSERT_FALSE(directory.empty());
    CopyText(log_path, sizeof log_path, directory.c_str());
    next_log_number = 0;
  }
  // The order matters: the files opened by the test are closed while the globals still point at
  // them. If the saved pointers came back first, fclose would close the program's own streams and
  // leave the test's files open.
  void TearDown() override {
    if (log_file) std::fclose(log_file);
    if (history_file) std::fclose(history_file);
    log_file = saved_log;
    history_file = saved_history;
    std::strcpy(log_file_name, saved_name);
    std::strcpy(log_path, saved_path);
    next_log_number = saved_number;
    std::system(("rm -rf '" + directory + "'").c_str());
    Settings::TearDown();
  }
  char saved_path[128], saved_name[kFileNameSize];
  int saved_number;
  // The program's own streams, held here only for the length of a test and never closed by the
  // fixture.
  FILE *saved_log, *saved_history;
  std::string directory;
};

TEST_F(LogRows, OffRemovesOnlyTheFileItOpened) {
  Output("log on");
  ASSERT_NE(log_file, nullptr);
  ASSERT_NE(history_file, nullptr);
  std::string opened = directory + "/log.001";
  EXPECT_TRUE(FileExists(opened));
  EXPECT_TRUE(FileExists(directory + "/game.001"));

  // A later path and a later number must not decide which file goes.
  std::string other = MakeScratchDirectory("log_other");
  // These two files are the wrong choices that "log off" could make: the old number in the new
  // directory, or a later number in the old one. Both must survive, so the name has to be the one
  // recorded when the log was opened.
  WriteWholeFile(other + "/log.001", "keep");
  WriteWholeFile(directory + "/log.002", "keep");
  CopyText(log_path, sizeof log_path, other.c_str());
  FindFreeLogNumber();

  Output("log off");
  EXPECT_EQ(log_file, nullptr);
  EXPECT_FALSE(FileExists(opened));
  EXPECT_TRUE(FileExists(other + "/log.001"));
  EXPECT_TRUE(FileExists(directory + "/log.002"));
  // "log off" removes the log but keeps the game history file opened with it.
  EXPECT_TRUE(FileExists(directory + "/game.001"));

  // With no log open, "log off" removes nothing.
  WriteWholeFile(opened, "someone else's");
  Output("log off");
  EXPECT_TRUE(FileExists(opened));
  // TearDown knows only the fixture's own directory, so the second one is removed here.
  std::system(("rm -rf '" + other + "'").c_str());
}

TEST_F(LogRows, OnTakesTheNextNumberAndClosesTheOldFiles) {
  Output("log on");
  EXPECT_TRUE(FileExists(directory + "/log.001"));
  Output("log on");
  EXPECT_TRUE(FileExists(directory + "/log.002"));
  EXPECT_TRUE(FileExists(directory + "/game.002"));
  // The recorded name follows the newest log, so a later "log off" would remove log.002 and not
  // log.001.
  EXPECT_EQ(std::string(log_file_name), directory + "/log.002");
}

TEST_F(LogRows, ANumberChoosesTheFirstLogOnlyBeforeStartUp) {
  Output("log 7");
  EXPECT_EQ(next_log_number, 7);
  Output("log 9");
  EXPECT_EQ(next_log_number, 9);
  // The chosen number is used as it is, padded to three digits, and then moves on by one. That is
  // why the check after "log 3" expects 10.
  Output("log on");
  EXPECT_TRUE(FileExists(directory + "/log.009"));
  // Once the files are open a number does nothing.
  Output("log 3");
  EXPECT_EQ(next_log_number, 10);
  EXPECT_EQ(Output("log"), "usage:  log on|off|n [filename]\n");
}

TEST_F(LogRows, TheTailOfTheLog) {
  Output("log on");
  shared->display_mask = 0;  // logged, not shown
  for (int i = 1; i <= 6; i++) PrintMasked(kAlwaysShown, "line %d\r\n", i);
  shared->display_mask = 0xcff;
  std::string tail = Output("log +2");
  EXPECT_NE(tail.find("line 5 \nline 6 \n"), std::string::npos) << tail;
  EXPECT_EQ(tail.find("line 4"), std::string::npos) << tail;
  // A negative count shows nothing, while a count larger than the log shows it from the start.
  EXPECT_EQ(Output("log -3"), "");
  std::string all = Output("log +100");
  EXPECT_NE(all.find("line 1 \n"), std::string::npos) << all;

  // The output file is named with its directories.
  std::string name = directory + "/tail.txt";
  EXPECT_EQ(Output("log +1 " + name), "");
  EXPECT_EQ(ReadWholeFile(name), "line 6 \n");
  EXPECT_EQ(Output("log=+2=" + name), "");
  EXPECT_EQ(ReadWholeFile(name), "line 5 \nline 6 \n");
}

}  // namespace
