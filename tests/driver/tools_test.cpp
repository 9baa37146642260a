// Perft, move-generation timing, the benchmark and analysis mode.
#include "driver/tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/records.h"
#include "driver/command_output.h"
#include "driver/game.h"
#include "driver/process.h"
#include "position/position.h"
#include "support/engine.h"

namespace {

// Both players still hold both castling rights and Black has a pawn on h3, so the counts cover
// castling and captures that the starting position does not reach so early.
const char* const kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

// The commands run inside the test process, on the same shared block and game record as other
// tests. Each test therefore starts from the initial position with White to move at move 1, and
// puts that state back when it ends.
class Perft : public testing::Test {
 protected:
  void SetUp() override {
    // Both flags must be down before a command runs: "perft" and "perf" answer kCommandBusy while
    // the engine ponders.
    shared->thinking = shared->pondering = 0;
    shared->display_mask = 0xcff;
    saved_history = history_file;
    // A temporary file stands in for the game history, so nothing a test records reaches the real
    // one; it disappears when TearDown closes it.
    history_file = std::tmpfile();
    game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    game.wtm = 1;
    shared->move_number = 1;
  }
  void TearDown() override {
    std::fclose(history_file);
    history_file = saved_history;
    // Tests set up other boards with "setboard", so the starting position is restored for whatever
    // test runs next in this process.
    game.start_fen[0] = '\0';
    SetInitialPosition(&shared->block[0]->ply_state[0]);
    game.wtm = 1;
    shared->move_number = 1;
  }

  // The count of a "perft" line; -1 when the line is not a count line.
  static long long Count(const std::string& line) {
    std::smatch match;
    // The whole text has to match, final line feed included: "total moves=20  time=0.00\n" gives
    // 20, while a usage message gives -1, which no expected count equals. Being static, the
    // expression is built only once.
    static const std::regex form("total moves=([0-9]+)  time=[0-9]+\\.[0-9][0-9]\n");
    if (!std::regex_match(line, match, form)) return -1;
    return std::atoll(match[1].str().c_str());
  }
  // An empty setup sends no "setboard" and counts from the board as it stands.
  static long long PerftOf(const std::string& setup, int depth) {
    if (!setup.empty()) Output("setboard " + setup);
    return Count(Output("perft " + std::to_string(depth)));
  }
  FILE* saved_history = nullptr;
};

// The rows with an empty setup must come first: they count from the position SetUp made, and the
// first kKiwipete row replaces it for the rest of the test.
TEST_F(Perft, PublishedCounts) {
  struct Case {
    const char* setup;
    int depth;
    long long count;
  } cases[] = {
      {"", 1, 20},        {"", 2, 400},         {"", 3, 8902},         {"", 4, 197281},
      {kKiwipete, 1, 48}, {kKiwipete, 2, 2039}, {kKiwipete, 3, 97862},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setup) + " depth " + std::to_string(c.depth));
    EXPECT_EQ(PerftOf(c.setup, c.depth), c.count);
  }
}

TEST_F(Perft, SlowDeeperCounts) {
  // The time is in seconds of the millisecond clock: it lies within the
  // time the command took.
  auto start = std::chrono::steady_clock::now();
  std::string line = Output("perft 5");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(Count(line), 4865609);
  double shown = std::atof(line.substr(line.find("time=") + 5).c_str());
  // The printed time has two decimals, so rounding alone may lift it above the measured time by up
  // to a hundredth of a second.
  EXPECT_LE(shown, took + 0.01) << line;
  EXPECT_EQ(PerftOf(kKiwipete, 4), 4085603);
}

// Every position of the suite, set up with "setboard", to depth 3.
TEST_F(Perft, SuitePositionsSetUpBySetboard) {
  std::ifstream suite(TestDataPath("perftsuite.epd"));
  ASSERT_TRUE(suite.good());
  std::string line;
  int positions = 0;
  while (std::getline(suite, line)) {
    std::vector<std::string> fields;
    std::stringstream parts(line);
    std::string field;
    while (std::getline(parts, field, ';')) fields.push_back(field);
    // Field 0 is the position and fields 1 to 3 start with the counts for those depths. A line
    // with fewer than four fields is skipped, which also keeps fields[depth] within the vector.
    if (fields.size() < 4) continue;
    SCOPED_TRACE(fields[0]);
    // The board is set once for three counts, which relies on "perft" leaving the position
    // unchanged; LeavesThePositionAsItWas checks that.
    Output("setboard " + fields[0]);
    for (int depth = 1; depth <= 3; depth++)
      EXPECT_EQ(PerftOf("", depth), std::atoll(fields[depth].c_str())) << "depth " << depth;
    positions++;
  }
  // Without this check a suite whose lines were all skipped would pass with nothing counted.
  EXPECT_GT(positions, 100);
}

TEST_F(Perft, LeavesThePositionAsItWas) {
  Output(std::string("setboard ") + kKiwipete);
  Position before = shared->block[0]->pos;
  // Castling rights and the en passant square are kept in the ply state, not in Position, so the
  // byte comparison of the board alone would miss a change to them.
  PlyState state = shared->block[0]->ply_state[0];
  Output("perft 3");
  EXPECT_EQ(std::memcmp(&shared->block[0]->pos, &before, sizeof before), 0);
  EXPECT_EQ(shared->block[0]->ply_state[0].castle_white, state.castle_white);
  EXPECT_EQ(shared->block[0]->ply_state[0].enpassant, state.enpassant);
  EXPECT_EQ(game.wtm, 1);
}

TEST_F(Perft, DepthsItRefuses) {
  EXPECT_EQ(Output("perft"), "usage:  perftest <depth>\n");
  EXPECT_EQ(Output("perft 0"), "usage:  perft <maxply>\n");
  EXPECT_EQ(Output("perft -3"), "usage:  perft <maxply>\n");
  // Deeper than the block's per-ply move lists hold.
  EXPECT_EQ(Output("perft 21"), "usage:  perft <maxply>\n");
  EXPECT_EQ(Output("perft 64"), "usage:  perft <maxply>\n");
  EXPECT_EQ(Output("perft 100000"), "usage:  perft <maxply>\n");
  // Busy while the engine thinks.
  shared->pondering = 1;
  // RunCaptured is used here because the check is on the command's result code, not on its text.
  EXPECT_EQ(RunCaptured("perft 1").result, kCommandBusy);
  EXPECT_EQ(RunCaptured("perf").result, kCommandBusy);
  shared->pondering = 0;
}

// Speeds differ between machines, so only the fixed move totals and the number formats are
// compared, but the match covers the whole output and allows no extra line.
TEST_F(Perft, SlowPerfTimesTheGenerators) {
  std::string out = Output("perf");
  std::regex form(
      "generated 80000000 moves, time=[0-9]+\\.[0-9][0-9] seconds\n"
      "generated [0-9]+ moves per second\n"
      "generated/made/unmade 80000000 moves, time=[0-9]+\\.[0-9][0-9] seconds\n"
      "generated/made/unmade [0-9]+ moves per second\n");
  EXPECT_TRUE(std::regex_match(out, form)) << out;
}

// Speeds never divide by a zero time.
TEST(SpeedLines, ZeroTimes) {
  // The time is in milliseconds: 80000000 * 1000 / 1580 is 50632911 after the fraction is dropped.
  // A zero time counts as one millisecond.
  EXPECT_EQ(MovesPerSecond(80000000, 1580), 50632911);
  EXPECT_EQ(MovesPerSecond(80000000, 0), 80000000000);
  // Whole seconds decide; under one second the centiseconds do.
  EXPECT_EQ(BenchmarkSpeed(35543876, 800), 4442984u);
  // 899 centiseconds are cut to 8 whole seconds, and 35543876 / 8 = 4442984.5 drops to 4442984,
  // the same as for 800.
  EXPECT_EQ(BenchmarkSpeed(35543876, 899), 4442984u);
  // Under one second the sum is 1000000 * 100 / 50 = 2000000; a time of zero counts as one
  // centisecond.
  EXPECT_EQ(BenchmarkSpeed(1000000, 50), 2000000u);
  EXPECT_EQ(BenchmarkSpeed(1000000, 0), 100000000u);
}

// The benchmark and the analysis loop run in the engine binary.

std::string Field(const std::string& text, const std::string& head) {
  size_t at = text.find(head);
  if (at == std::string::npos) return "";
  size_t end = text.find('\n', at);
  return text.substr(at + head.size(), end - at - head.size());
}

TEST(BenchmarkSlow, TheFirstBenchOfAProcessCountsTheSameNodes) {
  EngineProcess first, second;
  first.Start();
  second.Start();
  // Both processes get their commands before either is waited for, so the two benchmarks run side
  // by side. Each is a fresh process, as the node count under test is that of a first "bench".
  for (EngineProcess* engine : {&first, &second}) {
    engine->Send("bench\nsavepos\nquit\n");
    engine->CloseInput();
  }
  ASSERT_EQ(first.Wait(300), 0);
  ASSERT_EQ(second.Wait(300), 0);
  first.ReadToEnd();
  second.ReadToEnd();
  for (EngineProcess* engine : {&first, &second}) {
    const std::string& out = engine->output();
    EXPECT_NE(out.find("Running benchmark. . .\n.......\nTotal nodes: "), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nRaw nodes per second: [0-9]+\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nTotal elapsed time: [0-9]+\n"))) << out;
    // A new game follows.
    EXPECT_NE(out.find("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq\n"),
              std::string::npos)
        << out;
  }
  std::string nodes = Field(first.output(), "Total nodes: ");
  // Two missing lines would compare equal as empty strings, so the count is checked before the
  // comparison.
  EXPECT_FALSE(nodes.empty());
  EXPECT_GT(std::atoll(nodes.c_str()), 100000);
  EXPECT_EQ(nodes, Field(second.output(), "Total nodes: "));
}

// Analysis under an interface: moves, "." and take-backs reach the running
// search through the poll.
class AnalyzeMode : public testing::Test {
 protected:
  // Waiting for the banner makes sure that what a test sends next reaches the analysis loop.
  void StartAnalysis() {
    engine.Start({"xboard"});
    // Pondering off: after the analysis the engine waits for input.
    engine.Send("protover 2\neasy\nanalyze\n");
    ASSERT_TRUE(engine.ReadUntil("Analyze Mode: type \"exit\" to terminate.\n"));
  }
  // The position after "exit", as "savepos" shows it.
  std::string PositionAfterExit() {
    // The search for the answer starts at the output seen so far, so an earlier "analyze
    // complete." or "setboard" line cannot be taken for the new one.
    size_t from = engine.output().size();
    engine.Send("exit\nsavepos\n");
    if (!engine.ReadUntil("FEN save complete.\n", 20, from)) return "";
    const std::string& out = engine.output();
    EXPECT_NE(out.find("analyze complete.\n", from), std::string::npos);
    size_t at = out.find("setboard ", from);
    if (at == std::string::npos) return "";
    return out.substr(at + 9, out.find('\n', at) - at - 9);
  }
  void Finish() {
    engine.Send("quit\n");
    EXPECT_EQ(engine.Wait(), 0);
  }
  EngineProcess engine;
};

TEST_F(AnalyzeMode, StatusLinesMovesAndUndo) {
  StartAnalysis();
  engine.Send(".\n");
  ASSERT_TRUE(engine.ReadUntil("stat01: "));
  size_t from = engine.output().find("stat01: ");
  // Output may arrive in pieces, so the end of the line is awaited before the status is cut out.
  ASSERT_TRUE(engine.ReadUntil("\n", 20, from));
  std::string status = engine.output().substr(from, engine.output().find('\n', from) - from + 1);
  // The last number is 20, the count of legal moves in the starting position; the others depend on
  // how far the search has come.
  EXPECT_TRUE(std::regex_match(status, std::regex("stat01: [0-9]+ [0-9]+ [0-9]+ [0-9]+ 20\n")))
      << status;

  engine.Send("e4\ne5\nundo\n");
  size_t mark = engine.output().size();
  engine.Send(".\n");
  ASSERT_TRUE(engine.ReadUntil("stat01: ", 20, mark));
  // "undo" takes back one half-move: e5 goes, e4 stays and Black is to move.
  EXPECT_EQ(PositionAfterExit(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
  engine.Send("history\n");
  ASSERT_TRUE(engine.ReadUntil("  1  e4          ...\n"));
  Finish();
}

TEST_F(AnalyzeMode, BackTakesHalfMovesBack) {
  StartAnalysis();
  engine.Send("e4\ne5\nNf3\nback\n");
  EXPECT_EQ(PositionAfterExit(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq");
  // During a search "b" alone would select "batch"; "back" is no command.
  engine.Send("analyze\nd4\nback 2\nZz9\n");
  // The complaint about the illegal move shows that the lines sent before it have been handled.
  ASSERT_TRUE(engine.ReadUntil("illegal move: Zz9\n"));
  // The board stood after e4 and e5; d4 adds a third half-move and "back 2" removes d4 and e5,
  // leaving Black to move after e4.
  EXPECT_EQ(PositionAfterExit(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq");
  Finish();
}

TEST_F(AnalyzeMode, AnalyzeWhileAnalysingAndOneExitLeaves) {
  StartAnalysis();
  engine.Send("analyze\n");
  // The second "analyze" must not nest a second loop: a single "exit" has to be enough for
  // "savepos" to be answered.
  EXPECT_EQ(PositionAfterExit(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
  // No search runs any more: "." gets the idle status line.
  size_t from = engine.output().size();
  engine.Send(".\n");
  ASSERT_TRUE(engine.ReadUntil("stat01: ", 20, from));
  EXPECT_NE(engine.output().find("stat01: 0 0 0 0 0\n", from), std::string::npos)
      << engine.output().substr(from);
  Finish();
}

// At the console the loop's lines are the user's: a "!" line reaches the
// shell as it does in the main loop. A depth limit ends each search, as input
// from a pipe is not polled.
TEST(AnalyzeConsole, ShellLinesAndMoves) {
  EngineProcess engine;
  engine.Start();
  engine.Send("sd 2\nanalyze\n!touch touched\ne4\nexit\nsavepos\nquit\n");
  engine.CloseInput();
  ASSERT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  const std::string& out = engine.output();
  EXPECT_NE(out.find("analyze.White(1): "), std::string::npos) << out;
  EXPECT_NE(out.find("White(1): e4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("analyze complete.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq\n"),
            std::string::npos)
      << out;
  // The file lies in the engine's own directory and exists only if the shell ran the "!" line.
  std::ifstream touched(engine.Path("touched"));
  EXPECT_TRUE(touched.good());
}

TEST_F(AnalyzeMode, TheEndOfInputEndsTheLoopAndTheProcess) {
  StartAnalysis();
  // Neither "exit" nor "quit" is sent, so the closed input alone must end the analysis loop and
  // then the process, with exit code 0.
  engine.Send("d4\n");
  engine.CloseInput();
  EXPECT_EQ(engine.Wait(), 0);
  engine.ReadToEnd();
  EXPECT_NE(engine.output().find("analyze complete.\n"), std::string::npos) << engine.output();
}

}  // namespace
