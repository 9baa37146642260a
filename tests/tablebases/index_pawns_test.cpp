#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tablebases/catalogue.h"
#include "tablebases/index/index.h"
#include "tablebases/pawn_position.h"
#include "tablebases/placement.h"

namespace {

using pawn_test::MenOf;
using pawn_test::ParseGroup;
using pawn_test::ParseSquare;
using pawn_test::Position;
using pawn_test::TableMen;
using pawn_test::TableNumber;

class PawnIndex : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildPlacementTables(); }
};

bool HasPawns(int table) {
  const TableMen t = MenOf(table);
  return t.men[0][1] + t.men[1][1] > 0;
}

IndexFunction Member(int table, int side) {
  return tablebase_catalogue[table].index_function[side];
}

uint64_t Index(int table, int side, const Position& p) {
  return Member(table, side)(p.list[0], p.list[1], p.ep, p.flip);
}

uint64_t Entries(int table, int side) {
  return tablebase_catalogue[table].entries[side];
}

Position Make(const char* first, const char* second, const char* ep, int flip) {
  Position p;
  p.list[0] = ParseGroup(first);
  p.list[1] = ParseGroup(second);
  p.ep = ep ? ParseSquare(ep) : kNoEnPassant;
  p.flip = flip;
  return p;
}

struct WorkedIndex {
  const char* table;
  int side;
  const char* first;   // the first group's men
  const char* second;  // the second group's men
  const char* ep;      // en passant square, or none
  int flip;
  uint64_t index;
};

// Indices of positions in tables with pawns; the first group is White unless
// flip is 1, when the squares are those of the board with the first group
// Black.
const WorkedIndex kWorked[] = {
    {"kpk", 1, "Kf3 Pd5", "Kc7", nullptr, 0, 17955},
    {"knkp", 1, "Kb6 Ne4", "Kg2 Pc3", nullptr, 0, 3935989},
    {"knkp", 1, "Kb6 Ne4", "Kg2 Pc3", nullptr, 1, 914241},
    // The knight one rank up (d4 to d5 in the board frame): only its digit
    // changes, 25 to 33, the pawn being numbered in the other frame.
    {"knkp", 1, "Kb6 Ne5", "Kg2 Pc3", nullptr, 0, 3935997},
    {"kppk", 0, "Kd8 Pb4 Pg6", "Ke3", nullptr, 1, 220004},
    {"kpkp", 0, "Kb1 Pe5", "Kh8 Pd5", "d6", 0, 3839849},
    {"kpkp", 0, "Kb1 Pe5", "Kh8 Pd5", nullptr, 0, 253169},
    {"kpkp", 1, "Kb1 Pc4", "Kh8 Pd4", "c3", 0, 3860311},
    // The last en passant position of kpkp: king pair 1805, code 13.
    {"kpkp", 0, "Kd8 Pg5", "Kh8 Ph5", "h6", 0, 3863491},
    {"kppkp", 0, "Kc2 Pb3 Pf5", "Ka8 Pg5", "g6", 0, 83349708},
    {"knpkp", 1, "Kd1 Ne4 Pb4", "Kg8 Pa4", "b3", 0, 231621254},
    {"knppk", 0, "Ke1 Ng5 Pb4 Pf6", "Ka8", nullptr, 0, 13597497},
    {"knppk", 0, "Ke1 Ng5 Pf6 Pb4", "Ka8", nullptr, 0, 13597497},
    {"knppk", 1, "Ke1 Ng5 Pb4 Pf6", "Ka8", nullptr, 0, 3679176},
    {"kpppk", 0, "Ke2 Pb4 Pc5 Pg3", "Kh7", nullptr, 0, 6418520},
    {"kpppk", 1, "Ke2 Pb4 Pc5 Pg3", "Kh7", nullptr, 0, 4546299},
    {"kpppk", 0, "Ke7 Pb5 Pc4 Pg6", "Kh2", nullptr, 1, 6418520},
    {"kpppk", 1, "Ke7 Pb5 Pc4 Pg6", "Kh2", nullptr, 1, 4546299},
    {"kpppk", 0, "Ke2 Pb4 Pc5 Pg3", "Kh7", "c6", 0, 6418520},
    {"kbnpk", 1, "Kb2 Bc4 Ng6 Pd5", "Kf8", nullptr, 0, 28747358},
    // The knight on g6 checks f8: with the first group to move the position
    // cannot occur (numbered as it stands it would take 52351604, an index
    // of another king pair's positions).
    {"kbnpk", 0, "Kb2 Bc4 Ng6 Pd5", "Kf8", nullptr, 0, kIndexRefused},
    {"kbnkp", 1, "Kf1 Bb1 Nh5", "Kc6 Pd4", nullptr, 0, 103036416},
    {"knpkp", 1, "Kg1 Nc3 Pe4", "Kb8 Pf4", "e3", 0, 231622764},
    {"kppkp", 0, "Kc1 Pe5 Pg5", "Ka8 Pf5", "f6", 0, 83210757},
    {"kppkp", 0, "Kc1 Pg5 Pe5", "Ka8 Pf5", "f6", 0, 83210757},
    {"kbpkr", 0, "Kc3 Be6 Pb5", "Kg8 Ra1", nullptr, 1, 198987112},
    {"kbpkr", 0, "Kf3 Bd6 Pg5", "Kb8 Rh1", nullptr, 1, 198987112},
    {"knnkp", 0, "Kc3 Ne6 Nb5", "Kg8 Pd5", nullptr, 0, 47467035},
    {"knnkp", 0, "Kc3 Ne6 Nb5", "Kg8 Pd5", "d6", 0, 47467035},
    {"krrkp", 0, "Kd8 Rb8 Rc8", "Kh8 Ph7", nullptr, 0, 145901231},
    {"krpkbp", 0, "Kb2 Rd1 Pa4", "Kg7 Bc8 Pe6", nullptr, 0, 2485788643},
    {"krpkbp", 0, "Kb7 Rd8 Pa5", "Kg2 Bc1 Pe3", nullptr, 1, 2485788643},
    {"krpkbp", 1, "Kb2 Rd1 Pa4", "Kg7 Bc8 Pe6", nullptr, 0, 2503615503},
    {"krpkbp", 0, "Kb2 Rh1 Pe5", "Kg7 Bc8 Pd5", "d6", 0, 13269625053},
    {"krpkbp", 0, "Kb1 Rd2 Pa4", "Kg7 Bc8 Pe6", nullptr, 0, 802158920},
    {"kppkpp", 0, "Kd2 Pc5 Pf4", "Kg8 Pd5 Ph6", nullptr, 0, 473486281},
    {"kppkpp", 0, "Kd2 Pc5 Pf4", "Kg8 Pd5 Ph6", "d6", 0, 1881978388},
    {"kppkpp", 1, "Kd2 Pc5 Pf4", "Kg8 Pd5 Ph6", nullptr, 0, 112778035},
    {"kppkpp", 0, "Kd2 Pc5 Pe5", "Kg8 Pd5 Ph6", "d6", 0, 1881978458},
    {"kppkpp", 0, "Kd2 Pe5 Pc5", "Kg8 Ph6 Pd5", "d6", 0, 1881978458},
    {"kppkpp", 0, "Kd2 Pb5 Pf4", "Kg8 Pa5 Ph6", "a6", 0, 1881978379},
    {"kppkpp", 0, "Kd8 Pf5 Ph7", "Kh8 Pg5 Pf7", "g6", 0, 1917741811},
    {"knpkpp", 0, "Kd4 Nb1 Pc2", "Ke6 Pg7 Ph7", nullptr, 0, 2453956479},
    {"knppkp", 0, "Kd3 Nf3 Pa2 Pe4", "Kf6 Pc7", nullptr, 0, 1729928894},
    {"knppkp", 1, "Kd3 Nf3 Pa2 Pe4", "Kf6 Pc7", nullptr, 0, 1745904901},
    {"knppkp", 0, "Kd3 Nb1 Pa2 Pe5", "Kh6 Pd5", "d6", 0, 4756535893},
    {"knppkp", 1, "Kg1 Nc1 Pa3 Pe4", "Kb6 Pd4", "e3", 0, 5250232876},
    {"knppkp", 1, "Kg8 Nc8 Pa6 Pe5", "Kb3 Pd5", "e6", 1, 5250232876},
    {"kbnpkr", 1, "Kc2 Bf1 Ng5 Pb4", "Kf7 Rd6", nullptr, 0, 14675147926},
    {"knnpkp", 0, "Kd4 Nb1 Nh1 Pc2", "Ke6 Pg7", nullptr, 0, 2986085308},
    {"kpppkp", 0, "Kb1 Pa2 Pc5 Pe5", "Kg8 Pd5", "d6", 0, 1174317543},
    {"kpppkp", 0, "Kb1 Pe5 Pc5 Pa2", "Kg8 Pd5", "d6", 0, 1174317543},
    {"kpppkp", 0, "Kb1 Pa2 Pc5 Pe5", "Kg8 Pd5", nullptr, 0, 78428140},
    {"kpppkr", 1, "Kh8 Pf7 Pg7 Ph7", "Kd8 Rc8", nullptr, 0, 1827875871},
    // The seven kppkp positions with the lone pawn's side to move whose
    // stored loss is one step too short for a byte.
    {"kppkp", 1, "Kc3 Pe3 Pe4", "Ka3 Pb7", nullptr, 0, 56802428},
    {"kppkp", 1, "Kc3 Pe3 Pe4", "Ka3 Pb6", nullptr, 0, 56811076},
    {"kppkp", 1, "Kd3 Pe3 Pe4", "Ka3 Pb7", nullptr, 0, 56849992},
    {"kppkp", 1, "Kd3 Pe3 Pe4", "Ka3 Pb6", nullptr, 0, 56858640},
    {"kppkp", 1, "Kd3 Pe3 Pe4", "Kb3 Pb5", nullptr, 0, 59592489},
    {"kppkp", 1, "Kc3 Pe3 Pe4", "Ka2 Pb5", nullptr, 0, 67775659},
    {"kppkp", 1, "Kd1 Pe3 Pe4", "Kb2 Pb5", nullptr, 0, 71071628},
    // Their left-right mirror images take the same entries.
    {"kppkp", 1, "Kf3 Pd3 Pd4", "Kh3 Pg7", nullptr, 0, 56802428},
    {"kppkp", 1, "Ke1 Pd3 Pd4", "Kg2 Pg5", nullptr, 0, 71071628},
};

TEST_F(PawnIndex, WorkedIndices) {
  for (const WorkedIndex& w : kWorked) {
    int table = TableNumber(w.table);
    ASSERT_TRUE(table > 0 && HasPawns(table)) << w.table;
    Position p = Make(w.first, w.second, w.ep, w.flip);
    EXPECT_EQ(Index(table, w.side, p), w.index)
        << w.table << " side " << w.side << ": " << w.first << " / " << w.second;
  }
}

// Random positions of a table that may occur with the given side to move,
// with the first group White; with_ep asks for positions in which the side
// to move may take en passant.
Position RandomPosition(std::mt19937& rng, int table, int side, bool with_ep) {
  const TableMen t = MenOf(table);
  std::uniform_int_distribution<int> square(0, 63);
  for (;;) {
    Position p;
    for (int g = 0; g < 2; ++g) {
      p.list[g].square[kKingSlot] = square(rng);
      for (int kind = 1; kind < pawn_test::kKinds; ++kind)
        for (int i = 0; i < t.men[g][kind]; ++i)
          p.list[g].square[pawn_test::SlotOf(kind) + i] =
              kind == 1 ? 8 + square(rng) % 48 : square(rng);
    }
    if (with_ep) {
      // A pawn of the side not to move just passed this square.
      const int other = 1 - side;
      if (t.men[other][1] == 0) return p;
      int d = p.list[other].square[kPawnSlot + rng() % t.men[other][1]];
      p.ep = side == 0 ? d + 8 : d - 8;
    }
    if (pawn_test::Legal(p, t, side)) return p;
  }
}

// Left-right mirror and the colour exchange (board turned, flip inverted)
// leave every index as it is, en passant positions included.
TEST_F(PawnIndex, MirrorAndColourExchangeKeepTheIndex) {
  std::mt19937 rng(15);
  for (int table = 1; table < kCatalogueSize; ++table) {
    if (!HasPawns(table)) continue;
    const TableMen t = MenOf(table);
    const bool ep_block = t.men[0][1] > 0 && t.men[1][1] > 0;
    for (int side = 0; side < 2; ++side) {
      for (int trial = 0; trial < 40; ++trial) {
        const bool with_ep = ep_block && trial % 2;
        Position p = RandomPosition(rng, table, side, with_ep);
        const uint64_t index = Index(table, side, p);
        ASSERT_NE(index, kIndexRefused) << kTableNames[table];
        EXPECT_LT(index, Entries(table, side)) << kTableNames[table];
        Position mirror = pawn_test::Transformed(p, t, 7);
        EXPECT_EQ(Index(table, side, mirror), index) << kTableNames[table] << " mirror";
        Position turned = pawn_test::Transformed(p, t, 56);
        turned.flip ^= 1;
        EXPECT_EQ(Index(table, side, turned), index) << kTableNames[table] << " colours";
        Position both = pawn_test::Transformed(p, t, 63);
        both.flip ^= 1;
        EXPECT_EQ(Index(table, side, both), index) << kTableNames[table] << " both";
      }
    }
  }
}

// kpkp has two alike groups but is no symmetric table: its second member is
// its own, and exchanging the lists gives other indices.
TEST_F(PawnIndex, KpkpHasItsOwnSecondMember) {
  const int kpkp = TableNumber("kpkp");
  EXPECT_EQ(TableFlags(kpkp) & SymmetricMaterial, 0u);
  EXPECT_NE(Member(kpkp, 0), Member(kpkp, 1));
  // The member-1 en passant position: 3,860,311 from the second member,
  // another number from the first member with the lists exchanged.
  Position p = Make("Kb1 Pc4", "Kh8 Pd4", "c3", 0);
  EXPECT_EQ(Index(kpkp, 1, p), 3860311u);
  IndexFunction first = Member(kpkp, 0);
  EXPECT_NE(first(p.list[1], p.list[0], p.ep, 1), 3860311u);
  std::mt19937 rng(6);
  int differ = 0;
  for (int trial = 0; trial < 200; ++trial) {
    Position q = RandomPosition(rng, kpkp, 1, trial % 2);
    differ += Index(kpkp, 1, q) != first(q.list[1], q.list[0], q.ep, q.flip ^ 1);
  }
  EXPECT_GT(differ, 150);
  // A symmetric table's second member is the first with the lists exchanged
  // and the flip inverted.
  const int kppkpp = TableNumber("kppkpp");
  for (int trial = 0; trial < 100; ++trial) {
    Position q = RandomPosition(rng, kppkpp, 1, trial % 2);
    EXPECT_EQ(Index(kppkpp, 1, q), Member(kppkpp, 0)(q.list[1], q.list[0], q.ep, q.flip ^ 1));
  }
}

// The plain value of the other side's men (the mover having men besides its
// king) under each of the three orders, counted afresh: the common order
// places single pieces by decreasing kind, then a like group, and writes the
// pawns last; the ascending order writes the pawns first, then the pieces by
// increasing kind, each counting the lower kinds; the descending order
// writes and places the pieces by decreasing kind, pawns last.
enum Order { kCommon, kAscending, kDescending };
struct Plain {
  uint64_t value, radix;
};
Plain PlainValue(const Position& p, const TableMen& t, int mover, Order order) {
  const int other = 1 - mover;
  const PieceSquareList& m = p.list[mover];
  const PieceSquareList& o = p.list[other];
  auto squares = [&](const PieceSquareList& l, const int* men, int kind) {
    std::vector<int> v(l.square + pawn_test::SlotOf(kind),
                       l.square + pawn_test::SlotOf(kind) + men[kind]);
    std::sort(v.begin(), v.end());
    return v;
  };
  auto choose = [](uint64_t n, int k) {
    return k == 1 ? n : k == 2 ? n * (n - 1) / 2 : n * (n - 1) * (n - 2) / 6;
  };
  // Numbers of a like group, joined.
  auto join = [](std::vector<uint64_t> q) {
    uint64_t v = 0, c[4] = {0, 1, 2, 6};
    for (size_t i = 0; i < q.size(); ++i) {
      uint64_t b = 1;
      for (size_t j = 0; j <= i; ++j) b *= q[i] - j;
      v += b / c[i + 1];
    }
    return v;
  };
  std::vector<int> before = {m.square[kKingSlot], o.square[kKingSlot]};
  for (int kind = 1; kind <= 5; ++kind)
    for (int s : squares(m, t.men[mover], kind)) before.push_back(s);
  for (int s : squares(o, t.men[other], 1)) before.push_back(s);
  std::vector<int> kinds;  // piece kinds of the other side, in digit order
  for (int kind = 5; kind >= 2; --kind)
    if (t.men[other][kind]) kinds.push_back(kind);
  if (order == kAscending) std::reverse(kinds.begin(), kinds.end());
  auto earlier = [&](int a, int kind) {
    if (order == kAscending) return a < kind;
    if (order == kDescending) return a > kind;
    if (t.men[other][kind] >= 2) return t.men[other][a] == 1;
    return t.men[other][a] == 1 && a > kind;
  };
  Plain pieces{0, 1};
  for (int kind : kinds) {
    std::vector<int> e = before;
    for (int a = 2; a <= 5; ++a)
      if (a != kind && t.men[other][a] && earlier(a, kind))
        for (int s : squares(o, t.men[other], a)) e.push_back(s);
    std::vector<uint64_t> q;
    for (int s : squares(o, t.men[other], kind))
      q.push_back(s - std::count_if(e.begin(), e.end(), [s](int x) { return x < s; }));
    const uint64_t radix = choose(64 - e.size(), t.men[other][kind]);
    pieces = {pieces.value * radix + join(q), pieces.radix * radix};
  }
  Plain pawns{0, 1};
  if (t.men[other][1]) {
    std::vector<int> mp = squares(m, t.men[mover], 1);
    std::vector<uint64_t> q;
    for (int s : squares(o, t.men[other], 1))
      q.push_back(s - 8 - std::count_if(mp.begin(), mp.end(), [s](int x) { return x < s; }));
    pawns = {join(q), choose(48 - mp.size(), t.men[other][1])};
  }
  if (order == kAscending)
    return {pawns.value * pieces.radix + pieces.value, pawns.radix * pieces.radix};
  return {pieces.value * pawns.radix + pawns.value, pieces.radix * pawns.radix};
}

// The positions have the mover's king on files a-d, so that the board frame
// is the board.
// The three orders differ where the other side has pawns and pieces as plain
// men (the ascending order against the others) or a like pair beside a
// single piece (the common order against the descending one); each table
// uses its own.
TEST_F(PawnIndex, PlainOrdersDiffer) {
  struct Case {
    const char* table;
    int side;
    const char* first;
    const char* second;
    Order own;
  };
  const Case cases[] = {
      {"krpkbp", 0, "Kb2 Rd1 Pa4", "Kg7 Bc8 Pe6", kAscending},
      {"kqnknp", 0, "Kb2 Qd1 Nh4", "Kg7 Nc8 Pe6", kAscending},
      {"kbnkp", 1, "Kf1 Bb1 Nh5", "Kc6 Pd4", kCommon},
      {"knpkr", 1, "Kf1 Nb1 Pa5", "Kc6 Rd4", kCommon},
      {"kbbnkp", 1, "Kf2 Bc1 Be3 Nb5", "Kc7 Pe6", kDescending},
      {"krnnkp", 1, "Kf2 Rc1 Ne3 Nb5", "Kc7 Pe6", kDescending},
      {"knppkp", 1, "Ke3 Nc3 Ph2 Pd4", "Kc6 Pf7", kDescending},
  };
  bool differ[3][3] = {};
  for (const Case& c : cases) {
    const int table = TableNumber(c.table);
    const TableMen t = MenOf(table);
    Position p = Make(c.first, c.second, nullptr, 0);
    ASSERT_TRUE(pawn_test::Legal(p, t, c.side)) << c.table;
    const uint64_t index = Index(table, c.side, p);
    Plain own = PlainValue(p, t, c.side, c.own);
    EXPECT_EQ(index % own.radix, own.value) << c.table;
    for (int o = 0; o < 3; ++o) {
      Plain other = PlainValue(p, t, c.side, Order(o));
      EXPECT_EQ(other.radix, own.radix) << c.table;
      if (other.value != own.value) differ[c.own][o] = differ[o][c.own] = true;
    }
  }
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      EXPECT_TRUE(a == b || differ[a][b]) << "orders " << a << " and " << b;
    }
  }
}

// Input no position of the member can give never reaches a base array with
// a bad king pair nor reads past a table: it gets the refused index.
TEST_F(PawnIndex, OutsideTheDomainIsRefused) {
  struct Case {
    const char* table;
    int side;
    const char* first;
    const char* second;
    const char* ep;
  };
  const Case cases[] = {
      {"kpk", 0, "Kd4 Pb2", "Ke5", nullptr},                 // kings adjacent
      {"kpk", 1, "Kd4 Pb2", "Kd5", nullptr},                 // kings adjacent
      {"kpk", 0, "Kd4 Pd4", "Kd4", nullptr},                 // kings on one square
      {"kpk", 0, "Kb2 Pe4", "Kf5", nullptr},                 // pawn checks the king
      {"kpk", 0, "Kb2 Pe1", "Kf5", nullptr},                 // placed pawn on rank 1
      {"kpk", 0, "Kb2 Pe8", "Kf5", nullptr},                 // placed pawn on rank 8
      {"kpk", 1, "Kb2 Pe8", "Kf5", nullptr},                 // free pawn on rank 8
      {"knkp", 0, "Kb2 Ne4", "Kh8 Pa1", nullptr},            // plain pawn on rank 1
      {"knkp", 0, "Kb2 Ne4", "Kh8 Ph8", nullptr},            // plain pawn on rank 8
      {"knkp", 0, "Kb2 Nf7", "Kh8 Pc5", nullptr},            // knight checks
      {"krpkbp", 0, "Kb2 Rg8 Pa4", "Kh8 Bc8 Pe6", nullptr},  // rook next to the king
      {"kpkp", 0, "Kb1 Pe5", "Kh8 Pd5", "d3"},               // en passant square on the wrong rank
      {"kpkp", 0, "Kb1 Pe5", "Kh8 Pd5", "a6"},               // no pawn in front of it
      {"kpkp", 0, "Kb1 Pe4", "Kh8 Pd5", "d6"},               // no pawn beside the double step
      {"kpkp", 0, "Kb1 Pa5", "Kh8 Ph5", "h6"},               // a-pawn is not beside the h-pawn
      {"kpkp", 1, "Kb1 Pc4", "Kh8 Pd4", "c6"},               // wrong rank for the second member
      {"kpkp", 0, "Kb1 Pe5", "Kc1 Pd5", "d6"},  // kings adjacent in an en passant position
      {"kpppkp", 0, "Kb1 Pa2 Pb5 Pe4", "Kg8 Pd5", "d6"},  // no capturer
      {"kppkp", 0, "Kc1 Pe5 Pg8", "Ka8 Pf5", "f6"},       // other pawn of the mover on rank 8
      {"kppkpp", 0, "Kd2 Pc5 Pf4", "Kg8 Pd5 Ph1", "d6"},  // other side's pawn on rank 1
  };
  for (const Case& c : cases) {
    Position p = Make(c.first, c.second, c.ep, 0);
    EXPECT_EQ(Index(TableNumber(c.table), c.side, p), kIndexRefused)
        << c.table << " " << c.first << " / " << c.second;
  }
  // Members without an en passant block ignore the square whatever it is.
  Position q = Make("Kc3 Ne6 Nb5", "Kg8 Pd5", "d6", 0);
  const uint64_t plain = Index(TableNumber("knnkp"), 0, Make("Kc3 Ne6 Nb5", "Kg8 Pd5", nullptr, 0));
  EXPECT_EQ(Index(TableNumber("knnkp"), 0, q), plain);
  q.ep = 200;
  EXPECT_EQ(Index(TableNumber("knnkp"), 0, q), plain);
}

// The largest table side of all, and every count passes 2^32 in 64 bits.
TEST_F(PawnIndex, LargestEntryCount) {
  uint64_t largest = 0;
  for (int table = 1; table < kCatalogueSize; ++table)
    if (HasPawns(table)) largest = std::max({largest, Entries(table, 0), Entries(table, 1)});
  EXPECT_EQ(largest, 18096480000u);
  EXPECT_EQ(Entries(TableNumber("kbnpkb"), 1), 18096480000u);
  // A position far into its range needs all 64 bits.
  Position p = Make("Kh1 Bh8 Nh6 Ph7", "Kh3 Bh5", nullptr, 0);
  const uint64_t index = Index(TableNumber("kbnpkb"), 1, p);
  EXPECT_GT(index, uint64_t(1) << 32);
  EXPECT_LT(index, 18096480000u);
}

}  // namespace
