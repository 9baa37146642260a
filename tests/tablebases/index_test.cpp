#include "tablebases/index/index.h"

#include <gtest/gtest.h>

#include "tablebases/index_support.h"
#include "tablebases/placement.h"

namespace {

class IndexFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildPlacementTables(); }
};

struct WorkedIndex {
  const char* table;
  int side;
  const char* first;
  const char* second;
  uint64_t index;
};

// Every worked index of the tables without pawns.
const WorkedIndex kWorked[] = {
    {"krkb", 1, "Kg6 Rb7", "Kh8 Bc2", 24507},
    {"kqrk", 0, "Kb2 Qe7 Rh1", "Kf5", 740962},
    {"knnk", 1, "Ke4 Nc6 Ng2", "Ka8", 44836},
    {"knnk", 1, "Ke4 Ng2 Nc6", "Ka8", 44836},
    {"knk", 1, "Ke4 Nc6", "Ka8", 1443},
    {"kbbnk", 0, "Kf3 Bd5 Bg2 Nb7", "Kh6", 34221030},
    {"kbbnk", 1, "Kf3 Bd5 Bg2 Nb7", "Kh6", 12060349},
    {"kbbnk", 0, "Kf3 Bg2 Bd5 Nb7", "Kh6", 34221030},
    {"kbbnk", 1, "Kf3 Bg2 Bd5 Nb7", "Kh6", 12060349},
    {"knnnk", 0, "Ka1 Nb1 Nd1 Ne1", "Kc1", 0},
    {"krbkn", 0, "Kb2 Rc5 Ba8", "Kg7 Nd1", 48473643},
    {"krbkn", 0, "Kb2 Re3 Bh1", "Kg7 Na4", 48422241},
    {"kbbkq", 1, "Kc3 Be6 Bb5", "Kg8 Qa1", 7366174},
    {"kbbkq", 1, "Kc3 Bb5 Be6", "Kg8 Qa1", 7366174},
    {"kbnkn", 0, "Kd4 Bg8 Nf8", "Kh8 Ne8", 93037199},
    {"kqrkn", 0, "Kd4 Qf8 Re8", "Kh8 Ng8", 90038459},
    {"kbnkbn", 0, "Kf5 Bc2 Ne4", "Kb7 Bh4 Nd8", 4955101105},
    {"kbnkbn", 1, "Kb7 Bh4 Nd8", "Kf5 Bc2 Ne4", 4955101105},
    {"krrknn", 1, "Kd5 Ra8 Rh2", "Kc3 Nf7 Ng1", 1021208195},
    {"kqrkqr", 0, "Kb2 Qc5 Ra8", "Kg7 Qd1 Rh3", 2689472718},
    {"kqrkqr", 0, "Kb2 Qe3 Rh1", "Kg7 Qa4 Rc8", 2686443572},
    {"krbkrb", 0, "Kd4 Rf8 Bg8", "Kh8 Re8 Bd8", 5644742399},
    {"kbnknn", 0, "Kd4 Bg8 Nf8", "Kh8 Nd8 Ne8", 2744597399},
    {"kbnknn", 0, "Kd4 Bg8 Ng8", "Kh8 Nd8 Ne8", 2744599169},  // two men on g8: the range's end
    {"krbnkn", 0, "Kg2 Rd7 Bf5 Nc2", "Kb6 Na5", 2682242224},
    {"krbnkn", 1, "Kg2 Rd7 Bf5 Nc2", "Kb6 Na5", 3450805000},
    {"kqrrkb", 1, "Kg1 Qd1 Ra1 Rh3", "Kc6 Bf8", 2390294563},
    {"kqqnkb", 1, "Kg1 Qd1 Qh3 Na1", "Kc6 Bf8", 2390338992},
    {"knnnkn", 0, "Ka1 Nb1 Nd1 Ne1", "Kc1 Nf1", 0},
    {"krrnkn", 0, "Kb2 Rc5 Re1 Na6", "Kg7 Nh4", 1317206948},
    {"krrnkn", 0, "Kb2 Re3 Ra5 Nf1", "Kg7 Nd8", 1317040829},
    {"kbnnkn", 0, "Kb1 Bf5 Na5 Nh3", "Kd2 Ne8", 211428974},
    {"krbnkn", 0, "Kd4 Rh7 Bg8 Nh6", "Kh1 Na8", 5101548037},
};

TEST_F(IndexFunctions, WorkedIndices) {
  for (const WorkedIndex& w : kWorked) {
    for (int ep : {kNoEnPassant, 20, 43}) {
      for (int flip = 0; flip < 2; ++flip) {
        EXPECT_EQ(IndexOf(w.table, w.side, w.first, w.second, ep, flip), w.index)
            << w.table << " side " << w.side << " " << w.first << " / " << w.second;
      }
    }
  }
}

}  // namespace
