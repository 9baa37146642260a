// Leaf counts of the legal move tree (perft) against the published counts of
// well-known positions and of the perft suite file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "position/tree_walk.h"

namespace {

using tree_walk::Perft;
using tree_walk::Root;

struct PublishedCounts {
  const char* fen;
  std::vector<uint64_t> leaves;  // depth 1, 2, ...
};

// In the third position, after e2-e4, taking f4xe3 en passant would clear both pawns off the rank
// between the rook on b4 and the king on h4, so that capture must not be counted.
const PublishedCounts kPublished[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
     {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
};

class PublishedPerft : public ::testing::TestWithParam<PublishedCounts> {};

TEST_P(PublishedPerft, CountsMatchAtEveryDepth) {
  const PublishedCounts& c = GetParam();
  // The position is set up again for each depth, so a board left wrong by one walk cannot spoil
  // the next count.
  for (size_t depth = 1; depth <= c.leaves.size(); depth++) {
    int side = SetUpFen(c.fen);
    EXPECT_EQ(Perft(Root(), 0, static_cast<int>(depth), side), c.leaves[depth - 1])
        << c.fen << " depth " << depth;
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, PublishedPerft, ::testing::ValuesIn(kPublished));

struct SuiteLine {
  std::string fen;
  std::vector<uint64_t> leaves;
};

// A line is a FEN followed by leaf counts for depth 1, 2 and so on, split at semicolons. Each
// count must start with its digits, since std::stoull throws when it finds no number.
std::vector<SuiteLine> ReadSuite() {
  std::vector<SuiteLine> lines;
  std::ifstream in(TestDataPath("perftsuite.epd"));
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty()) continue;
    std::stringstream fields(text);
    SuiteLine line;
    std::getline(fields, line.fen, ';');
    std::string count;
    while (std::getline(fields, count, ';')) line.leaves.push_back(std::stoull(count));
    lines.push_back(line);
  }
  return lines;
}

// Runs every suite position to `max_depth` (or its last listed depth).
void RunSuite(int max_depth) {
  std::vector<SuiteLine> suite = ReadSuite();
  // A file that cannot be opened yields an empty list, and without this check the loop would pass
  // having tested nothing.
  ASSERT_GE(suite.size(), 100u);
  for (const SuiteLine& line : suite) {
    // A line with three counts stops at depth 3 even when max_depth is 5, which keeps the index
    // below in range.
    int depths = std::min<int>(max_depth, static_cast<int>(line.leaves.size()));
    for (int depth = 1; depth <= depths; depth++) {
      int side = SetUpFen(line.fen);
      ASSERT_EQ(Perft(Root(), 0, depth, side), line.leaves[depth - 1])
          << line.fen << " depth " << depth;
    }
  }
}

TEST(PerftSuite, EveryPositionToDepthFour) {
  RunSuite(4);
}

TEST(PerftSuiteSlow, EveryPositionToDepthFive) {
  RunSuite(5);
}

TEST(PerftSlow, InitialPositionDepthSix) {
  int side = SetUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  // The clock starts after the set-up, so the speed covers the walk alone. It is only printed; the
  // leaf count decides the test.
  auto start = std::chrono::steady_clock::now();
  uint64_t leaves = Perft(Root(), 0, 6, side);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(leaves, 119060324u);
  std::printf("perft 6: %llu leaves in %.2f s (%.1f M leaves/s)\n",
              static_cast<unsigned long long>(leaves), seconds, leaves / seconds / 1e6);
}

}  // namespace
