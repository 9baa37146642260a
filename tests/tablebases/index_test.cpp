/*
 * Calls the catalogue's index functions on piece lists and compares the numbers they give. Worked
 * positions fix exact values; random legal positions then check what must not change an index,
 * such as turning the board or reordering like men, and that both sides of a symmetric table agree
 * once the lists are exchanged. Last, broken copies of legal positions must be refused. The
 * fixture builds the placement tables before the first test, and each random test seeds its own
 * generator, so test order does not matter.
 */
#include "tablebases/index/index.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "tablebases/index_support.h"
#include "tablebases/placement.h"
#include "tools/tb_positions.h"

namespace {

class IndexFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildPlacementTables(); }
};

// The texts fill lists 0 and 1 whichever side is numbered; side only picks the index function. The
// two kbnkbn rows therefore exchange the texts along with the side and expect one index,
// 4955101105.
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
    // Without pawns neither the en passant square nor flip may matter, so all six combinations
    // must give the row's number.
    for (int ep : {kNoEnPassant, 20, 43}) {
      for (int flip = 0; flip < 2; ++flip) {
        EXPECT_EQ(IndexOf(w.table, w.side, w.first, w.second, ep, flip), w.index)
            << w.table << " side " << w.side << " " << w.first << " / " << w.second;
      }
    }
  }
}

using tbpositions::Man;
using tbpositions::Position;

// A board symmetry: files mirrored (x & 7), ranks mirrored (x & 56), then
// transposed in the diagonal a1-h8 when t is set.
int Map(int square, int x, bool t) {
  // The mirroring comes before the transposition. Map(1, 7, true): b1 (1) becomes g1 (6), then 6
  // << 3 | 0 = 48, a7.
  int s = square ^ x;
  return t ? (s & 7) << 3 | s >> 3 : s;
}
Position MapPosition(const Position& p, const std::vector<Man>& men, int x, bool t) {
  Position q = p;
  for (const Man& m : men) q.at(m) = Map(p.at(m), x, t);
  return q;
}

uint64_t Index(int n, int side, const Position& p, int ep = kNoEnPassant, int flip = 0) {
  return tablebase_catalogue[n].index_function[side](p.list[0], p.list[1], ep, flip);
}

TEST_F(IndexFunctions, SymmetriesAndLikeMen) {
  std::mt19937 rng(14);
  for (int n = 1; n <= kTableCount; ++n) {
    if (MaterialOf(n).pawns) continue;
    std::vector<Man> men = tbpositions::MenOf(n);
    for (int side = 0; side < 2; ++side) {
      for (int trial = 0; trial < 40; ++trial) {
        Position p = tbpositions::RandomLegal(rng, men, side);
        uint64_t index = Index(n, side, p);
        ASSERT_LT(index, tablebase_catalogue[n].entries[side]) << kTableNames[n];
        int K = p.list[0].square[kKingSlot], k = p.list[1].square[kKingSlot];
        // Kings on one long diagonal: the men's mirror in it is a position
        // of its own, with an index of its own.
        bool main_diagonal = (K & 7) == (K >> 3) && (k & 7) == (k >> 3);
        // Files and ranks count from 0, so a square of the diagonal a8-h1 has the sum 7: a8 is 0 +
        // 7, h1 is 7 + 0.
        bool other_diagonal = (K & 7) + (K >> 3) == 7 && (k & 7) + (k >> 3) == 7;
        // Both mappings leave the kings in place: x = 63 sends h1 (7) to 56, and the transposition
        // sends it back to 7. When the kings share no long diagonal, mirrored is index itself, so
        // no second number is accepted below.
        uint64_t mirrored = main_diagonal    ? Index(n, side, MapPosition(p, men, 0, true))
                            : other_diagonal ? Index(n, side, MapPosition(p, men, 63, true))
                                             : index;
        // Four mirrorings, each with and without the transposition, make the eight symmetries of
        // the board.
        for (int x : {0, 7, 56, 63}) {
          for (bool t : {false, true}) {
            uint64_t i = Index(n, side, MapPosition(p, men, x, t));
            if (i != index) {
              EXPECT_EQ(i, mirrored) << kTableNames[n] << " side " << side;
              EXPECT_TRUE(main_diagonal || other_diagonal) << kTableNames[n];
            }
          }
        }
        // Like men in their slots in any order.
        for (int g = 0; g < 2; ++g) {
          // Slots 0 to 2 are the pawns'; each later kind has three slots, so first = 9 gives
          // Knight + 2, the rooks.
          for (int first = 3; first < 15; first += 3) {
            Position q = p;
            // The two swaps turn a, b, c into b, c, a, while r gets b, a, c.
            std::swap(q.list[g].square[first], q.list[g].square[first + 1]);
            std::swap(q.list[g].square[first + 1], q.list[g].square[first + 2]);
            Position r = p;
            std::swap(r.list[g].square[first], r.list[g].square[first + 1]);
            int kind = Knight + (first - 3) / 3;
            int count = MaterialOf(n).group[g].men[kind];
            // With two like men the third slot is unused and q would move it among the used ones,
            // so only r is compared.
            if (count == 2) {
              EXPECT_EQ(Index(n, side, r), index) << kTableNames[n];
            }
            if (count == 3) {
              EXPECT_EQ(Index(n, side, q), index) << kTableNames[n];
              EXPECT_EQ(Index(n, side, r), index) << kTableNames[n];
            }
          }
        }
      }
    }
  }
}

TEST_F(IndexFunctions, SymmetricTablesNumberFromTheMover) {
  std::mt19937 rng(15);
  int tables = 0;
  for (int n = 1; n <= kTableCount; ++n) {
    if (!(tablebase_catalogue[n].flags & SymmetricMaterial)) continue;
    ++tables;
    std::vector<Man> men = tbpositions::MenOf(n);
    const TablebaseDescriptor& d = tablebase_catalogue[n];
    for (int trial = 0; trial < 200; ++trial) {
      // Half the trials run with each flip. To reach the same number through member 0, the lists
      // change places and flip is inverted.
      int flip = trial & 1;
      Position p = tbpositions::RandomLegal(rng, men, 1, flip);
      EXPECT_EQ(d.index_function[1](p.list[0], p.list[1], kNoEnPassant, flip),
                d.index_function[0](p.list[1], p.list[0], kNoEnPassant, 1 - flip))
          << kTableNames[n];
    }
  }
  // Without this count, a table that lost its SymmetricMaterial flag would just drop out of the
  // loop and the test would still pass.
  EXPECT_EQ(tables, 19);
}

// Positions no index function may number: they get an index that no table
// side holds, and no table is read outside its bounds to get it.
TEST_F(IndexFunctions, ImpossiblePositionsAreRefused) {
  std::mt19937 rng(16);
  for (int n = 1; n <= kTableCount; ++n) {
    const TablebaseDescriptor& d = tablebase_catalogue[n];
    std::vector<Man> men = tbpositions::MenOf(n);
    for (int side = 0; side < 2; ++side) {
      for (int trial = 0; trial < 20; ++trial) {
        Position p = tbpositions::RandomLegal(rng, men, side);
        // K and k refer into p, which stays as drawn: each broken position is made in a copy.
        int& K = p.list[side].square[kKingSlot];
        int& k = p.list[1 - side].square[kKingSlot];
        auto refused = [&](const Position& q, const char* what) {
          uint64_t index = Index(n, side, q);
          EXPECT_EQ(index, kIndexRefused) << kTableNames[n] << " side " << side << ": " << what;
          EXPECT_FALSE(IndexInTable(d, side, index));
        };
        // Kings side by side, and on one square.
        for (int step : {1, -1, 8, -8, 9, -9, 7, -7}) {
          int s = K + step;
          // A step over the board's edge lands far away and is dropped: from h1 (7), step 1 gives
          // a2 (8), seven files off.
          if (s < 0 || s > 63 || tbpositions::Distance(s, K) != 1) continue;
          Position q = p;
          q.list[1 - side].square[kKingSlot] = s;
          refused(q, "adjacent kings");
        }
        Position same = p;
        same.list[1 - side].square[kKingSlot] = K;
        refused(same, "kings on one square");
        // A man of the mover where it gives check by contact or a jump.
        for (const Man& m : men) {
          if (m.group != side || m.kind == tbpositions::kKingKind) continue;
          for (int s = 0; s < 64; ++s) {
            bool up = m.group == 0;
            // Refusal is demanded only for checks that no man can block: neighbouring squares have
            // nothing between them, and a knight jumps. A rook checking from afar is not tried.
            bool contact = tbpositions::Distance(s, k) == 1 || m.kind == Knight;
            if (s == K || !contact || !tbpositions::Attacks(m.kind, s, k, 0, up)) continue;
            Position q = p;
            q.at(m) = s;
            refused(q, "a man giving check");
          }
        }
      }
    }
  }
}

}  // namespace
