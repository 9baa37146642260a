// Start-up tables: bit scans, byte tables, rotated boards, slider and other
// attack tables, region and pawn-race masks.
#include "position/init.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/engine.h"

namespace {

// Squares are numbered from a1 = 0 along the ranks to h8 = 63, so "e4" gives 3 * 8 + 4 = 28. Just
// two characters are read and neither is checked, which lets Set pass a pointer into the middle of
// a longer list.
int Sq(const char* name) {
  return (name[1] - '1') * 8 + (name[0] - 'a');
}

// A set from names such as "a1 b2 c3".
Bitboard Set(const std::string& names) {
  Bitboard set = 0;
  // Each name takes three characters with its separator, so names must be one space apart. The
  // bound i + 1 < size() keeps the second character in range and makes an empty string give the
  // empty set. Square s becomes bit 63 - s, which puts a1 in the top bit.
  for (size_t i = 0; i + 1 < names.size(); i += 3) set |= Bitboard{1} << (63 - Sq(&names[i]));
  return set;
}

bool Has(Bitboard set, int square) {
  return (set >> (63 - square)) & 1;
}

// Targets of a slider on `square` stepping (df, dr) over the occupancy.
Bitboard Walk(Bitboard occupied, int square, int df, int dr) {
  Bitboard targets = 0;
  int f = FileOf(square) + df, r = RankOf(square) + dr;
  while (f >= 0 && f < 8 && r >= 0 && r < 8) {
    int s = r * 8 + f;
    targets |= Bitboard{1} << (63 - s);
    if (Has(occupied, s)) break;
    f += df, r += dr;
  }
  return targets;
}

// A position holding only the occupancy, with its three rotated boards.
Position OccupancyOnly(Bitboard occupied) {
  Position pos{};
  pos.w_occupied = occupied;
  for (int s = 0; s < 64; s++) {
    if (!Has(occupied, s)) continue;
    pos.occupied_rl90 |= set_mask_rl90[s];
    pos.occupied_rl45 |= set_mask_rl45[s];
    pos.occupied_rr45 |= set_mask_rr45[s];
  }
  return pos;
}

// The bit scans as four 16-bit groups through the byte tables.
int FirstByGroups(Bitboard set) {
  // Group 0 holds squares 0 to 15, the top 16 bits, so scanning up from it meets the lowest square
  // first. For a3, group 0 is empty and group 1 gives 0 + 16 = 16. The last group needs no test:
  // if it is empty too, its table entry 16 plus 48 yields 64, the answer for an empty set.
  for (int g = 0; g < 3; g++) {
    int group = static_cast<int>(set >> (48 - 16 * g)) & 0xffff;
    if (group) return first_one_16[group] + 16 * g;
  }
  return first_one_16[set & 0xffff] + 48;
}
int LastByGroups(Bitboard set) {
  // This scan runs from squares 48 to 63 downwards. Group 0 comes last and adds no offset, so an
  // empty set yields the bare table entry 16 here, not 64.
  for (int g = 3; g > 0; g--) {
    int group = static_cast<int>(set >> (48 - 16 * g)) & 0xffff;
    if (group) return last_one_16[group] + 16 * g;
  }
  return last_one_16[set >> 48];
}

}  // namespace

TEST(BitScans, NamedSetsAndTheEmptySet) {
  struct Case {
    const char* squares;
    int first, last;
  } cases[] = {{"a1", 0, 0},   {"h8", 63, 63}, {"a1 h8", 0, 63}, {"", 64, 16},
               {"h2", 15, 15}, {"a3", 16, 16}, {"c4 f6", 26, 45}};
  // The expected last square 16 stands for both a3 and the empty set, so that result alone cannot
  // tell them apart. The first-square scan can, because 64 is no square.
  for (const Case& c : cases) {
    Bitboard set = Set(c.squares);
    EXPECT_EQ(FindFirstSquare(set), c.first) << c.squares;
    EXPECT_EQ(FindLastSquare(set), c.last) << c.squares;
    EXPECT_EQ(FirstByGroups(set), c.first) << c.squares;
    EXPECT_EQ(LastByGroups(set), c.last) << c.squares;
  }
}

TEST(BitScans, AgreeWithTheByteTablesAndALoop) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; i++) {
    // Sparse sets reach every group boundary.
    Bitboard set = random() & random() & random();
    if (i % 4 == 0) set &= random() & random();
    // The starting values are what the scans return for an empty set, so such a set needs no
    // separate case. 64 also marks that no square has been met yet.
    int lowest = 64, highest = 16, count = 0;
    for (int s = 0; s < 64; s++) {
      if (!Has(set, s)) continue;
      if (lowest == 64) lowest = s;
      highest = s;
      count++;
    }
    ASSERT_EQ(FindFirstSquare(set), lowest);
    ASSERT_EQ(FindLastSquare(set), highest);
    ASSERT_EQ(FirstByGroups(set), lowest);
    ASSERT_EQ(LastByGroups(set), highest);
    ASSERT_EQ(CountBits(set), count);
  }
}

TEST(ByteTables, RankBytes) {
  // File a is bit 7 of a rank byte.
  EXPECT_EQ(first_one_8[0x80], 0);
  EXPECT_EQ(last_one_8[0x80], 0);
  EXPECT_EQ(first_one_8[0x01], 7);
  EXPECT_EQ(first_one_8[0], 8);
  EXPECT_EQ(last_one_8[0], 8);
  EXPECT_EQ(last_one_8[0x81], 7);
  EXPECT_EQ(pop_count_8[0xff], 8);
  EXPECT_EQ(first_one_16[0], 16);
  EXPECT_EQ(last_one_16[0], 16);
  EXPECT_EQ(first_one_16[0x8000], 0);
  EXPECT_EQ(last_one_16[1], 15);
  // a, b, c present: the highest pair is b-c, higher file c = 2.
  EXPECT_EQ(adjacent_pair_8[0xe0], 2);
  EXPECT_EQ(adjacent_pair_8[0xe3], 7);  // g-h
  // With no pair the entry is 0, which cannot be mistaken for a pair because the higher file of a
  // pair is at least 1.
  EXPECT_EQ(adjacent_pair_8[0xaa], 0);  // a c e g: no pair
  // The gap counts the empty files between two neighbouring occupied ones, not those out to the
  // board edge: 0x81 has b to g, six, while 0x10, the d-file alone, has none. For 0xa1 the gaps
  // are 1 (b) and 4 (d to g), and the larger is kept.
  EXPECT_EQ(widest_gap_8[0x81], 6);     // a and h
  EXPECT_EQ(widest_gap_8[0xc0], 0);     // a b
  EXPECT_EQ(widest_gap_8[0x10], 0);     // one file
  EXPECT_EQ(widest_gap_8[0xa1], 4);     // a c h
}

TEST(ByteTables, OutsidePassers) {
  const int a_file = 0x80, b_file = 0x40, c_file = 0x20, h_file = 0x01;
  // The first index holds the files being judged, the second the files they are compared with. The
  // far table wants more distance than the near one: the a-file is far from c but not from b,
  // while near accepts both.
  EXPECT_EQ(outside_far[a_file][c_file], 1);
  EXPECT_EQ(outside_near[a_file][c_file], 1);
  EXPECT_EQ(outside_far[a_file][b_file], 0);
  EXPECT_EQ(outside_near[a_file][b_file], 1);
  // Far on both wings.
  EXPECT_EQ(outside_far[a_file | h_file][0x18], 2);
  EXPECT_EQ(outside_far[0][0xff], 0);
  EXPECT_EQ(outside_near[0][0xff], 0);
  // No other file on the right: the h-file is never far, but near.
  EXPECT_EQ(outside_far[h_file][h_file], 0);
  EXPECT_EQ(outside_near[h_file][h_file], 1);
  // No other file on the left: the a-file counts as far.
  EXPECT_EQ(outside_far[a_file][a_file], 1);
  EXPECT_EQ(outside_far[h_file][a_file], 1);
}

TEST(SquareMasks, NoSquareEntriesAreEmpty) {
  Bitboard* tables[] = {set_mask,       clear_mask,      set_mask_rl90,   set_mask_rl45,
                        set_mask_rr45,  clear_mask_rl90, clear_mask_rl45, clear_mask_rr45,
                        ray_north,      ray_south,       ray_east,        ray_west,
                        ray_north_east, ray_north_west,  ray_south_east,  ray_south_west};
  // Index 64 is what FindFirstSquare returns for an empty set, so a lookup with it must stay
  // inside the table and add no square when ORed in. The clear tables hold 0 there as well, so
  // ANDing with that entry empties a board instead of leaving it as it was.
  for (Bitboard* table : tables) EXPECT_EQ(table[64], 0u);
  EXPECT_EQ(set_mask[0], 0x8000000000000000ull);
  EXPECT_EQ(set_mask[63], 1u);
  EXPECT_EQ(rank_mask[0], 0xff00000000000000ull);
  EXPECT_EQ(file_mask[7], Set("h1 h2 h3 h4 h5 h6 h7 h8"));
}

TEST(SquareMasks, RotatedNumberings) {
  struct Case {
    const char* square;
    int rl45, rr45;
  } cases[] = {{"a1", 0, 28}, {"a2", 1, 36}, {"b1", 2, 21},  {"a3", 3, 43},
               {"b2", 4, 29}, {"c1", 5, 15}, {"h8", 63, 35}, {"h1", 35, 0},
               {"g1", 27, 1}, {"h2", 42, 2}, {"f1", 20, 3},  {"a8", 28, 63}};
  // rl45 numbers the diagonals parallel to a8-h1 one after another from the a1 corner, each from
  // its upper left end: a1 is 0, a2 and b1 are 1 and 2, a3, b2 and c1 are 3 to 5. rr45 does the
  // same for those parallel to a1-h8, starting at h1; 1 + 2 + ... + 7 = 28 squares come before the
  // long one, so a1 is 28. Squares of one diagonal thus get consecutive bits, which one shift can
  // bring down as its state.
  for (const Case& c : cases) {
    int s = Sq(c.square);
    EXPECT_EQ(rotate_rl45[s], c.rl45) << c.square;
    EXPECT_EQ(rotate_rr45[s], c.rr45) << c.square;
    EXPECT_EQ(set_mask_rl45[s], Bitboard{1} << (63 - c.rl45)) << c.square;
    EXPECT_EQ(set_mask_rr45[s], Bitboard{1} << (63 - c.rr45)) << c.square;
  }
  // Each file becomes one byte, file a the most significant, rank r bit r.
  EXPECT_EQ(set_mask_rl90[Sq("a1")], Bitboard{1} << 56);
  EXPECT_EQ(set_mask_rl90[Sq("a8")], Bitboard{1} << 63);
  EXPECT_EQ(set_mask_rl90[Sq("h1")], Bitboard{1});
  for (int s = 0; s < 64; s++) {
    EXPECT_EQ(unrotate_rl90[rotate_rl90[s]], s);
    EXPECT_EQ(unrotate_rl45[rotate_rl45[s]], s);
    EXPECT_EQ(unrotate_rr45[rotate_rr45[s]], s);
    EXPECT_EQ(clear_mask_rl45[s], ~set_mask_rl45[s]);
  }
  // The shift is 64 minus the rotated number of the diagonal's last square: 64 - 0 for a1, 64 - 2
  // for b1, 64 - 5 for c1. That drops the last square from the state, since a man on the end of a
  // line hides nothing behind it.
  EXPECT_EQ(shift_rl45[Sq("a1")], 64);
  EXPECT_EQ(shift_rl45[Sq("b1")], 62);
  EXPECT_EQ(shift_rl45[Sq("c1")], 59);
  EXPECT_EQ(shift_rr45[Sq("h1")], 64);
}

// The one-square diagonals have a shift of 64: their state must come out 0
// (an undefined shift would leave the board's low bits).
TEST(SliderAttacks, ShiftOf64GivesStateZero) {
  Bitboard full = ~Bitboard{0};
  EXPECT_EQ(DiagStateRl45Of(full, Sq("a1")), 0);
  EXPECT_EQ(DiagStateRr45Of(full, Sq("h1")), 0);
  Position pos = OccupancyOnly(full);
  EXPECT_EQ(AttacksBishop(&pos, Sq("a1")), Set("b2"));
  EXPECT_EQ(AttacksBishop(&pos, Sq("h1")), Set("g2"));
  EXPECT_EQ(AttacksBishop(&pos, Sq("h8")), Set("g7"));
  EXPECT_EQ(AttacksBishop(&pos, Sq("a8")), Set("b7"));
  EXPECT_EQ(MobilityDiagRl45(&pos, Sq("a1")), 0);
  // The attack lookups shift by 64 modulo 64 there and read some other
  // state: every state of a one-square diagonal must attack nothing.
  for (int state = 0; state < 64; state++) {
    EXPECT_EQ(diag_attacks_rl45[Sq("a1")][state], 0u) << state;
    EXPECT_EQ(diag_attacks_rr45[Sq("h1")][state], 0u) << state;
  }
  for (int s = 0; s < 64; s++) {
    for (Bitboard occupied : {Bitboard{0}, full, Bitboard{0x0123456789abcdefull}}) {
      Position rotated = OccupancyOnly(occupied);
      EXPECT_EQ(AttacksDiagRl45(&rotated, s),
                diag_attacks_rl45[s][DiagStateRl45Of(rotated.occupied_rl45, s)]);
      EXPECT_EQ(AttacksDiagRr45(&rotated, s),
                diag_attacks_rr45[s][DiagStateRr45Of(rotated.occupied_rr45, s)]);
    }
  }
}

TEST(SliderAttacks, NamedEntries) {
  int d4 = Sq("d4");
  EXPECT_EQ(rank_attacks[d4][0], Set("a4 b4 c4 e4 f4 g4 h4"));
  EXPECT_EQ(rank_attacks[d4][RankStateOf(Set("b4 f4"), d4)], Set("b4 c4 e4 f4"));
  EXPECT_EQ(rank_mobility[d4][RankStateOf(Set("b4 f4"), d4)], 4);
  // The diagonal is a7 b6 c5 d4 e3 f2 g1. Its end g1 is left out of the state, so bit 0 is f2:
  // state 1 blocks there, f2 stays a target and g1 is lost, which leaves 5 squares.
  EXPECT_EQ(diag_attacks_rl45[d4][1], Set("f2 e3 c5 b6 a7"));
  EXPECT_EQ(diag_mobility_rl45[d4][1], 5);
  EXPECT_EQ(file_attacks[d4][0], Set("d1 d2 d3 d5 d6 d7 d8"));
  EXPECT_EQ(diag_attacks_rr45[d4][0], Set("a1 b2 c3 e5 f6 g7 h8"));
  for (int t = 0; t < 64; t++) {
    EXPECT_EQ(diag_attacks_rl45[Sq("a1")][t], 0u);
    EXPECT_EQ(diag_attacks_rl45[Sq("h8")][t], 0u);
    EXPECT_EQ(diag_attacks_rr45[Sq("h1")][t], 0u);
    EXPECT_EQ(diag_attacks_rr45[Sq("a8")][t], 0u);
  }
}

TEST(SliderAttacks, AgreeWithARayWalkOnRandomBoards) {
  std::mt19937_64 random(2024);
  for (int i = 0; i < 3000; i++) {
    Bitboard occupied = random();
    if (i % 3 == 1) occupied &= random();             // sparser
    if (i % 3 == 2) occupied &= random() & random();  // sparse
    Position pos = OccupancyOnly(occupied);
    for (int s = 0; s < 64; s++) {
      Bitboard rank = Walk(occupied, s, 1, 0) | Walk(occupied, s, -1, 0);
      Bitboard file = Walk(occupied, s, 0, 1) | Walk(occupied, s, 0, -1);
      Bitboard rl45 = Walk(occupied, s, 1, -1) | Walk(occupied, s, -1, 1);
      Bitboard rr45 = Walk(occupied, s, 1, 1) | Walk(occupied, s, -1, -1);
      ASSERT_EQ(AttacksRank(&pos, s), rank) << s;
      ASSERT_EQ(AttacksFile(&pos, s), file) << s;
      ASSERT_EQ(AttacksDiagRl45(&pos, s), rl45) << s;
      ASSERT_EQ(AttacksDiagRr45(&pos, s), rr45) << s;
      ASSERT_EQ(AttacksQueen(&pos, s), rank | file | rl45 | rr45) << s;
      ASSERT_EQ(MobilityRook(&pos, s), CountBits(rank | file)) << s;
      ASSERT_EQ(MobilityBishop(&pos, s), CountBits(rl45 | rr45)) << s;
    }
  }
}

TEST(SliderAttacks, SlideAlongLine) {
  EXPECT_EQ(SlideAlongLine(3, 0, 8), 0xf7);
  EXPECT_EQ(SlideAlongLine(3, 0x22, 8), 0x36);  // blockers at 1 and 5 included
  EXPECT_EQ(SlideAlongLine(0, 0, 1), 0);
  EXPECT_EQ(SlideAlongLine(1, 0, 3), 0x05);
}

TEST(AttackTables, StepAttacksAndRays) {
  int knight = 0, king = 0;
  for (int s = 0; s < 64; s++) {
    knight += CountBits(knight_attacks[s]);
    king += CountBits(king_attacks[s]);
  }
  EXPECT_EQ(knight, 336);  // the knight's moves on an empty board
  // Four corners have 3 moves, 24 edge squares 5 and 36 inner squares 8, so 12 + 120 + 288 = 420.
  EXPECT_EQ(king, 420);
  EXPECT_EQ(knight_attacks[Sq("a1")], Set("b3 c2"));
  EXPECT_EQ(king_attacks[Sq("h8")], Set("g8 g7 h7"));
  EXPECT_EQ(pawn_attacks_up[Sq("e4")], Set("d5 f5"));
  EXPECT_EQ(pawn_attacks_up[Sq("a2")], Set("b3"));
  EXPECT_EQ(pawn_attacks_up[Sq("e8")], 0u);
  EXPECT_EQ(pawn_attacks_down[Sq("h5")], Set("g4"));
  EXPECT_EQ(pawn_attacks_down[Sq("d1")], 0u);
  EXPECT_EQ(ray_north_east[Sq("a1")], Set("b2 c3 d4 e5 f6 g7 h8"));
  EXPECT_EQ(ray_south_east[Sq("a8")], Set("b7 c6 d5 e4 f3 g2 h1"));
  EXPECT_EQ(ray_west[Sq("c3")], Set("a3 b3"));
  EXPECT_EQ(ray_south[Sq("d2")], Set("d1"));
  EXPECT_EQ(ray_north[Sq("d8")], 0u);
}

TEST(AttackTables, DirectionAndSquaresBetween) {
  EXPECT_EQ(direction[Sq("a1")][Sq("h8")], 9);
  EXPECT_EQ(direction[Sq("h8")][Sq("a1")], -9);
  EXPECT_EQ(direction[Sq("d1")][Sq("d1")], 0);
  EXPECT_EQ(direction[Sq("h1")][Sq("a8")], 7);
  EXPECT_EQ(direction[Sq("a8")][Sq("h1")], -7);
  EXPECT_EQ(direction[Sq("e4")][Sq("a4")], -1);
  EXPECT_EQ(direction[Sq("e4")][Sq("e8")], 8);
  EXPECT_EQ(direction[Sq("a1")][Sq("b3")], 0);
  EXPECT_EQ(direction[Sq("h2")][Sq("a3")], 0);  // no wrap around the board edge
  EXPECT_EQ(squares_between[Sq("a1")][Sq("h8")], Set("b2 c3 d4 e5 f6 g7"));
  // Unaligned or equal squares get the full set, so a test that the squares between are all empty
  // fails as soon as any man is on the board. The empty set is kept for aligned neighbours such as
  // e1 and f1.
  EXPECT_EQ(squares_between[Sq("a1")][Sq("b3")], ~Bitboard{0});
  EXPECT_EQ(squares_between[Sq("c3")][Sq("c3")], ~Bitboard{0});
  EXPECT_EQ(squares_between[Sq("e1")][Sq("f1")], 0u);
  EXPECT_EQ(squares_between[Sq("e8")][Sq("a8")], Set("b8 c8 d8"));
}

TEST(RegionMasks, NamedEntries) {
  EXPECT_EQ(squares_beside[Sq("e4")], Set("d4 f4"));
  EXPECT_EQ(squares_beside[Sq("a5")], Set("b5"));
  EXPECT_EQ(squares_beside[Sq("e3")], 0u);
  EXPECT_EQ(edge_neighbours[Sq("h8")], Set("g8 h7"));
  EXPECT_EQ(edge_neighbours[Sq("a1")], Set("b1 a2"));
  EXPECT_EQ(edge_neighbours[Sq("e1")], Set("d1 f1"));
  EXPECT_EQ(edge_neighbours[Sq("e4")], 0u);
  EXPECT_EQ(edge_inward[Sq("a1")], Set("c1 a3 b3 c2"));
  EXPECT_EQ(edge_inward[Sq("h8")], Set("f8 h6 g6 f7"));
  EXPECT_EQ(edge_inward[Sq("a5")], Set("c5"));
  EXPECT_EQ(edge_inward[Sq("d4")], 0u);
  EXPECT_EQ(span_above[Sq("a6")], Set("a7 b7 a8 b8"));
  EXPECT_EQ(span_below[Sq("e2")], Set("d1 e1 f1"));
  EXPECT_EQ(adjacent_above[Sq("e6")], Set("d7 f7 d8 f8"));
  EXPECT_EQ(adjacent_above[Sq("e1")], 0u);
  EXPECT_EQ(adjacent_below[Sq("e8")], 0u);
  EXPECT_EQ(adjacent_files[Sq("a4")], file_mask[1]);
  EXPECT_EQ(adjacent_same_rank[Sq("a1")], 0u);
  EXPECT_EQ(adjacent_same_rank[Sq("c7")], Set("b7 d7"));
  // The entry goes one rank down at most and leaves out the first rank: c2 gets no b1 or d1, while
  // c5 takes in b4 and d4 but nothing on rank 3.
  EXPECT_EQ(adjacent_same_or_below[Sq("c2")], Set("b2 d2"));
  EXPECT_EQ(adjacent_same_or_below[Sq("c5")], Set("b5 d5 b4 d4"));
  EXPECT_EQ(adjacent_same_or_above[Sq("c7")], Set("b7 d7"));
  EXPECT_EQ(castle_path[0], Set("b8 c8 d8"));
  EXPECT_EQ(castle_path[2], Set("f1 g1"));
  EXPECT_EQ(hash_age_mask, 0xe7fffffffffe0000ull);
  EXPECT_TRUE(Has(dark_squares, Sq("a1")));
  EXPECT_FALSE(Has(dark_squares, Sq("h1")));
  EXPECT_EQ(CountBits(dark_squares), 32);
  EXPECT_EQ(CountBits(inner_box), 36);
  EXPECT_EQ(region_mask[19], Set("h7 g8 h8"));
  EXPECT_EQ(pawn_region_mask[10], Set("e3 e4 e5 e6"));
}

TEST(RegionMasks, PawnRaces) {
  // Index 0 allows one king step more than index 1 in Black's table, and index 1 one more in
  // White's. A pawn on a2 is 1 step from a1: entry 1 holds the squares within 1 king step of a1,
  // entry 0 those within 2. From d4 the distance to d8 is 4, which takes in ranks 4 to 8 across
  // all files.
  EXPECT_EQ(pawn_race_black[0][Sq("a2")], Set("a1 b1 c1 a2 b2 c2 a3 b3 c3"));
  EXPECT_EQ(pawn_race_black[1][Sq("a2")], Set("a1 b1 a2 b2"));
  Bitboard ranks_4_to_8 = rank_mask[3] | rank_mask[4] | rank_mask[5] | rank_mask[6] | rank_mask[7];
  EXPECT_EQ(pawn_race_white[0][Sq("d4")], ranks_4_to_8);
  EXPECT_EQ(pawn_race_white[1][Sq("d4")], ranks_4_to_8 | rank_mask[2]);
  // The double step: a pawn on rank 2 is as close as one on rank 3.
  EXPECT_EQ(pawn_race_white[0][Sq("h2")], pawn_race_white[0][Sq("h3")]);
  EXPECT_EQ(pawn_race_black[1][Sq("c7")], pawn_race_black[1][Sq("c6")]);
  EXPECT_EQ(pawn_race_white[0][Sq("e1")], 0u);
  EXPECT_EQ(pawn_race_black[1][Sq("e8")], 0u);
}
