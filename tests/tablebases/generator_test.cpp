// The test generator against known facts of the small endings: the longest
// wins, the won and drawn sides, mates, stalemates and the bare-king draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "generated_tables.h"

namespace {

// Runs tbgen and returns what it printed, line by line per file name.
std::map<std::string, std::string> RunGenerator(const std::string& arguments, int* status) {
  std::map<std::string, std::string> lines;
  FILE* pipe = popen((std::string(OSTRAK_TBGEN) + " " + arguments).c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line = buffer;
    size_t colon = line.find(':');
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  *status = pclose(pipe);
  return lines;
}

struct ByteRange {
  int lowest_win = 127, highest_loss = -127;  // stored bytes: the longest win and loss
  uint64_t won = 0, drawn = 0, lost = 0, unused = 0;
};
ByteRange RangeOf(const std::vector<uint8_t>& bytes) {
  ByteRange r;
  for (uint8_t u : bytes) {
    int b = static_cast<int8_t>(u);
    if (b == 127) {
      r.unused++;
    } else if (b > 0) {
      r.won++;
      if (b < r.lowest_win) r.lowest_win = b;
    } else if (b < 0) {
      r.lost++;
      if (b > r.highest_loss) r.highest_loss = b;
    } else {
      r.drawn++;
    }
  }
  return r;
}

TEST(Generator, TheSmallEndingsAsKnown) {
  ScratchDirectory dir("tbgen");
  int status = -1;
  auto lines = RunGenerator(dir.path + " kqk krk kpk knk kbk", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lines["kqk.nbw"], "25629 entries, won 36127 drawn 0 lost 0, longest win 10\n");
  EXPECT_EQ(lines["krk.nbw"], "27030 entries, won 43792 drawn 0 lost 0, longest win 16\n");
  struct Expect {
    const char* file;
    size_t size;
    int longest_win;   // moves, 0 for none
    int longest_loss;  // moves, -1 for none
    bool draws;
  } expected[] = {
      // The strong side to move always wins; the lone king to move is lost,
      // or draws by stalemate or by taking the piece.
      {"kqk.nbw", 25629, 10, -1, false},
      {"kqk.nbb", 28644, 0, 10, true},
      {"krk.nbw", 27030, 16, -1, false},
      {"krk.nbb", 28644, 0, 16, true},
      // King and pawn draw with either side to move; the longest win is 28.
      {"kpk.nbw", 81664, 28, -1, true},
      {"kpk.nbb", 84012, 0, 28, true},
      // A lone minor piece never wins.
      {"knk.nbw", 26282, 0, -1, true},
      {"knk.nbb", 28644, 0, -1, true},
      {"kbk.nbw", 27243, 0, -1, true},
      {"kbk.nbb", 28644, 0, -1, true},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.file);
    std::vector<uint8_t> bytes = ReadBytes(dir.File(e.file));
    ASSERT_EQ(bytes.size(), e.size);
    ByteRange r = RangeOf(bytes);
    EXPECT_EQ(r.won != 0, e.longest_win != 0);
    if (e.longest_win) {
      EXPECT_EQ(r.lowest_win, 127 - e.longest_win);
    }
    EXPECT_EQ(r.lost != 0, e.longest_loss >= 0);
    if (e.longest_loss >= 0) {
      EXPECT_EQ(r.highest_loss, e.longest_loss - 126);
    }
    EXPECT_EQ(r.drawn != 0, e.draws);
  }
}

TEST(Generator, RefusesWhatIsNoSmallCatalogueTable) {
  ScratchDirectory dir("tbgen");
  int status = 0;
  RunGenerator(dir.path + " kqkx", &status);
  EXPECT_NE(status, 0);
  RunGenerator(dir.path + " kppkp", &status);  // five men: beyond the solver
  EXPECT_NE(status, 0);
  RunGenerator(dir.path + " krnknn", &status);  // two-byte entries
  EXPECT_NE(status, 0);
}

TEST(Generator, KbnkSlowLongestWinIs33) {
  const tbsolve::Table& t = TestSolver().Solve("kbnk");
  int longest[2] = {0, 0};
  t.ForEach([&](const tbsolve::Position& p, tbsolve::Outcome o) {
    if (o.type == tbsolve::Outcome::kWin && o.moves > longest[p.stm]) longest[p.stm] = o.moves;
    if (o.type == tbsolve::Outcome::kLoss && o.moves > longest[p.stm]) longest[p.stm] = o.moves;
  });
  EXPECT_EQ(longest[tbsolve::kWhite], 33);
  EXPECT_EQ(longest[tbsolve::kBlack], 33);
}

// Positions probed through the engine once the generated files are registered.
TEST(Generator, MatesStalematesAndCapturesWhereTheyMustBe) {
  ScratchDirectory dir("facts");
  GenerateTables(dir.path, {"kqk", "krk"});
  ASSERT_EQ(RegisterQuietly(dir.path), 3);
  GiveCache(1 << 20);
  shared->draw_value[0] = shared->draw_value[1] = 0;
  using tbsolve::kBlack;
  using tbsolve::kKing;
  using tbsolve::kQueen;
  using tbsolve::kRook;
  using tbsolve::kWhite;
  constexpr int a8 = 56, b6 = 41, b7 = 49, c7 = 50, a2 = 8, b1 = 1, g1 = 6;
  struct Case {
    const char* what;
    std::vector<TestMan> men;
    int wtm, score;
  } cases[] = {
      {"mated: king a8, queen b7 guarded by the king",
       {{kWhite, kKing, b6}, {kWhite, kQueen, b7}, {kBlack, kKing, a8}},
       0,
       -32768},
      {"stalemate: king a8, queen c7",
       {{kWhite, kKing, b6}, {kWhite, kQueen, c7}, {kBlack, kKing, a8}},
       0,
       0},
      {"mate in one with the queen to move",
       {{kWhite, kKing, b6}, {kWhite, kQueen, c7}, {kBlack, kKing, a8}},
       1,
       32766},
      {"the lone king takes the rook: bare kings",
       {{kWhite, kKing, g1}, {kWhite, kRook, b1}, {kBlack, kKing, a2}},
       0,
       0},
  };
  for (const Case& c : cases) {
    int score = 4242;
    EXPECT_EQ(ProbeEndgameTablebase(SetUpMen(c.men), 1, c.wtm, &score), 1) << c.what;
    EXPECT_EQ(score, c.score) << c.what;
  }
  RegisterTablebases(nullptr);
}

}  // namespace
