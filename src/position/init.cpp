// Start-up tables: bit-scan and byte tables, square masks with their rotated
// forms, attack tables and the pawn-structure and region masks.
#include "position/init.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "core/records.h"

// Bits are counted from the most significant end, matching square numbers with a1 as the top bit.
// An empty index gives the width, 16 here and 8 in the byte tables.
alignas(64) uint8_t first_one_16[65536];
alignas(64) uint8_t last_one_16[65536];
alignas(64) uint8_t first_one_8[256];
alignas(64) uint8_t last_one_8[256];
alignas(64) uint8_t pop_count_8[256];
// Higher file of the rightmost pair of neighbouring files, 0 when there is none.
alignas(64) uint8_t adjacent_pair_8[256];
alignas(64) uint8_t widest_gap_8[256];
alignas(64) uint8_t outside_far[256][256];
alignas(64) uint8_t outside_near[256][256];

// Slot 64 stands for no square and holds 0 in the set and clear masks alike, so an AND with
// clear_mask[64] empties a set.
alignas(64) Bitboard set_mask[65];
alignas(64) Bitboard clear_mask[65];
alignas(64) Bitboard set_mask_rl90[65];
alignas(64) Bitboard set_mask_rl45[65];
alignas(64) Bitboard set_mask_rr45[65];
alignas(64) Bitboard clear_mask_rl90[65];
alignas(64) Bitboard clear_mask_rl45[65];
alignas(64) Bitboard clear_mask_rr45[65];
alignas(64) Bitboard rank_mask[8];
alignas(64) Bitboard file_mask[8];

alignas(64) uint8_t rotate_rl90[64];
alignas(64) uint8_t rotate_rl45[64];
alignas(64) uint8_t rotate_rr45[64];
alignas(64) uint8_t unrotate_rl90[64];
alignas(64) uint8_t unrotate_rl45[64];
alignas(64) uint8_t unrotate_rr45[64];
alignas(64) uint8_t diag_length_rl45[64];
alignas(64) uint8_t diag_length_rr45[64];
alignas(64) uint8_t shift_rl45[64];
alignas(64) uint8_t shift_rr45[64];

alignas(64) Bitboard knight_attacks[64];
alignas(64) Bitboard king_attacks[64];
alignas(64) Bitboard diagonal_rays[64];
alignas(64) Bitboard straight_rays[64];
alignas(64) Bitboard pawn_attacks_up[64];
alignas(64) Bitboard pawn_attacks_down[64];
alignas(64) Bitboard ray_north[65];
alignas(64) Bitboard ray_south[65];
alignas(64) Bitboard ray_east[65];
alignas(64) Bitboard ray_west[65];
alignas(64) Bitboard ray_north_east[65];
alignas(64) Bitboard ray_north_west[65];
alignas(64) Bitboard ray_south_east[65];
alignas(64) Bitboard ray_south_west[65];
alignas(64) int8_t direction[64][64];
alignas(64) Bitboard squares_between[64][64];
// The second index holds the occupancy of line bits 1 to 6. The targets include the first man met,
// whatever its colour.
alignas(64) Bitboard rank_attacks[64][64];
alignas(64) Bitboard file_attacks[64][64];
alignas(64) Bitboard diag_attacks_rl45[64][64];
alignas(64) Bitboard diag_attacks_rr45[64][64];
alignas(64) uint8_t rank_mobility[64][64];
alignas(64) uint8_t file_mobility[64][64];
alignas(64) uint8_t diag_mobility_rl45[64][64];
alignas(64) uint8_t diag_mobility_rr45[64][64];

// Filled for squares on the fourth and fifth ranks, 0 elsewhere.
alignas(64) Bitboard squares_beside[64];
alignas(64) Bitboard span_above[64];
alignas(64) Bitboard span_below[64];
alignas(64) Bitboard adjacent_above[64];
alignas(64) Bitboard adjacent_below[64];
alignas(64) Bitboard adjacent_files[64];
alignas(64) Bitboard adjacent_same_rank[64];
alignas(64) Bitboard adjacent_same_or_below[64];
alignas(64) Bitboard adjacent_same_or_above[64];
alignas(64) Bitboard edge_inward[64];
alignas(64) Bitboard edge_neighbours[64];
alignas(64) Bitboard pawn_race_white[2][64];
alignas(64) Bitboard pawn_race_black[2][64];
Bitboard castle_path[4];
Bitboard third_rank;
Bitboard sixth_rank;
Bitboard not_a_file;
Bitboard not_h_file;
Bitboard dark_squares;
Bitboard inner_box;
Bitboard inner_files;
uint64_t hash_age_mask;
alignas(64) Bitboard region_mask[20];
alignas(64) Bitboard pawn_region_mask[11];

namespace {

// a1 (0) is bit 63 and h8 (63) is bit 0. The square must lie in 0 to 63, as a larger one makes the
// shift count negative.
constexpr Bitboard SquareBit(int square) {
  return Bitboard{1} << (63 - square);
}

// The square at (file, rank), or -1 off the board.
int SquareAt(int file, int rank) {
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return -1;
  return rank * 8 + file;
}

// The square one step (df, dr) away, or nothing off the board.
Bitboard StepBit(int square, int df, int dr) {
  // Working in file and rank instead of square numbers keeps a step east from h4 from landing on
  // a5.
  int to = SquareAt(FileOf(square) + df, RankOf(square) + dr);
  return to < 0 ? 0 : SquareBit(to);
}

// Every square from `square` (exclusive) to the edge in the step (df, dr).
Bitboard WalkRay(int square, int df, int dr) {
  // The step must not be (0, 0), which would never leave the board.
  Bitboard ray = 0;
  for (int f = FileOf(square) + df, r = RankOf(square) + dr; SquareAt(f, r) >= 0;
       f += df, r += dr) {
    ray |= SquareBit(SquareAt(f, r));
  }
  return ray;
}

// Squares given by name pairs such as "a1" packed into one text.
Bitboard SquaresNamed(const char* names) {
  Bitboard set = 0;
  for (const char* p = names; p[0] && p[1]; p += 2)
    set |= SquareBit((p[1] - '1') * 8 + (p[0] - 'a'));
  return set;
}

// Reads file_mask, which must be filled before the first call.
Bitboard FilesFromTo(int first, int last) {
  Bitboard set = 0;
  for (int f = first; f <= last; f++) set |= file_mask[f];
  return set;
}

bool FilePresent(int rank_byte, int file) {
  return rank_byte & (0x80 >> file);
}

// One row a of the outside-passer tables, against every opposing file set b.
void FillOutsideRow(int a) {
  // low and high are the outermost files of a, and each is compared with the nearest end of b
  // after its own file is taken out of b. For a = 0x81 and b = 0x18, low 0 meets m = 3 and high 7
  // meets m = 4; both ends are more than one file clear, so far becomes 2.
  int low = first_one_8[a];
  int high = last_one_8[a];
  for (int b = 0; b < 256; b++) {
    int far = 0, near = 0;
    if (low < 8) {
      int m = first_one_8[b & ~(0x80 >> low)];
      if (low < m - 1) far++;
      if (low <= m + 1) near++;
    }
    if (high < 8) {
      int m = last_one_8[b & ~(0x80 >> high)];
      if (high > m + 1) far++;
      if (high >= m - 1) near++;
    }
    // A single file was tested from both sides, so it may count only once.
    if (low == high) {
      if (far > 1) far = 1;
      if (near > 1) near = 1;
    }
    outside_far[a][b] = static_cast<uint8_t>(far);
    outside_near[a][b] = static_cast<uint8_t>(near);
  }
}

}  // namespace

void InitializeZeroMasks() {
  for (int x = 0; x < 65536; x++) {
    uint16_t v = static_cast<uint16_t>(x);
    // The 16-bit type sets the counting width: x = 1 gives 15 and x = 0x8000 gives 0.
    first_one_16[x] = static_cast<uint8_t>(x ? std::countl_zero(v) : 16);
    last_one_16[x] = static_cast<uint8_t>(x ? 15 - std::countr_zero(v) : 16);
  }
  // FillOutsideRow looks up first_one_8 and last_one_8 for many file sets, so this loop must
  // finish before the rows are filled.
  for (int x = 0; x < 256; x++) {
    uint8_t v = static_cast<uint8_t>(x);
    first_one_8[x] = static_cast<uint8_t>(x ? std::countl_zero(v) : 8);
    last_one_8[x] = static_cast<uint8_t>(x ? 7 - std::countr_zero(v) : 8);
    pop_count_8[x] = static_cast<uint8_t>(std::popcount(v));
    int pair = 0;
    // Searching from the h-file down finds the rightmost pair. f is at least 1, which leaves 0
    // free to mean none; 0xC0 gives 1.
    for (int f = 7; f >= 1; f--) {
      if (FilePresent(x, f) && FilePresent(x, f - 1)) {
        pair = f;
        break;
      }
    }
    adjacent_pair_8[x] = static_cast<uint8_t>(pair);
    int gap = 0, previous = -1;
    for (int f = 0; f < 8; f++) {
      if (!FilePresent(x, f)) continue;
      // Empty files outside the first and last present ones do not count: 0x88, files a and e,
      // gives 4 - 0 - 1 = 3.
      if (previous >= 0 && f - previous - 1 > gap) gap = f - previous - 1;
      previous = f;
    }
    widest_gap_8[x] = static_cast<uint8_t>(gap);
  }
  // The rows are independent; a serial loop gives the same tables.
  for (int a = 0; a < 256; a++) FillOutsideRow(a);
}

// Plain stores reset the locks without regard to a holder, so this belongs before any thread can
// hold one. shared and its block[0] must already be set up.
void ClearThreadLocks() {
  shared->split_lock = 0;
  shared->output_lock = 0;
  shared->root_lock = 0;
  shared->block[0]->block_lock = 0;
}

void BuildSquareMasks() {
  for (int s = 0; s < 64; s++) {
    set_mask[s] = SquareBit(s);
    clear_mask[s] = ~SquareBit(s);
  }
  set_mask[64] = clear_mask[64] = 0;

  // Rotated numberings. Diagonals are listed square by square in increasing
  // file; first[] keeps the index of each square's diagonal start.
  uint8_t first_rl45[64], first_rr45[64];
  // Each file becomes one row of eight neighbouring bits, rank 8 first: a8 gets 0, a1 gets 7 and
  // e4 gets 4 * 8 + 7 - 3 = 36.
  for (int s = 0; s < 64; s++) rotate_rl90[s] = static_cast<uint8_t>(FileOf(s) * 8 + 7 - RankOf(s));
  int index = 0;
  // File plus rank is constant on these diagonals, and the bounds keep both on the board. Sum 0 is
  // a1 alone with index 0; sum 1 lists a2 and b1 as 1 and 2; sum 9 starts at file 2, on c8.
  for (int sum = 0; sum <= 14; sum++) {
    int low = sum > 7 ? sum - 7 : 0, high = sum < 7 ? sum : 7;
    int start = index;
    for (int f = low; f <= high; f++) {
      int s = (sum - f) * 8 + f;
      rotate_rl45[s] = static_cast<uint8_t>(index++);
      first_rl45[s] = static_cast<uint8_t>(start);
      diag_length_rl45[s] = static_cast<uint8_t>(high - low + 1);
    }
  }
  index = 0;
  // Here file minus rank is constant, from h1 alone down to a8 alone.
  for (int diff = 7; diff >= -7; diff--) {
    int low = diff > 0 ? diff : 0, high = diff < 0 ? 7 + diff : 7;
    int start = index;
    for (int f = low; f <= high; f++) {
      int s = (f - diff) * 8 + f;
      rotate_rr45[s] = static_cast<uint8_t>(index++);
      first_rr45[s] = static_cast<uint8_t>(start);
      diag_length_rr45[s] = static_cast<uint8_t>(high - low + 1);
    }
  }
  for (int s = 0; s < 64; s++) {
    unrotate_rl90[rotate_rl90[s]] = static_cast<uint8_t>(s);
    unrotate_rl45[rotate_rl45[s]] = static_cast<uint8_t>(s);
    unrotate_rr45[rotate_rr45[s]] = static_cast<uint8_t>(s);
    // The diagonal fills bits 63 - first down to 64 - first - length. One shift more drops the end
    // square, whose occupancy cannot change what a slider reaches. For e4 first is 28 and the
    // length 8, giving 29.
    shift_rl45[s] = static_cast<uint8_t>(65 - first_rl45[s] - diag_length_rl45[s]);
    shift_rr45[s] = static_cast<uint8_t>(65 - first_rr45[s] - diag_length_rr45[s]);
    set_mask_rl90[s] = SquareBit(rotate_rl90[s]);
    set_mask_rl45[s] = SquareBit(rotate_rl45[s]);
    set_mask_rr45[s] = SquareBit(rotate_rr45[s]);
    clear_mask_rl90[s] = ~set_mask_rl90[s];
    clear_mask_rl45[s] = ~set_mask_rl45[s];
    clear_mask_rr45[s] = ~set_mask_rr45[s];
  }
  set_mask_rl90[64] = set_mask_rl45[64] = set_mask_rr45[64] = 0;
  clear_mask_rl90[64] = clear_mask_rl45[64] = clear_mask_rr45[64] = 0;

  for (int i = 0; i < 8; i++) {
    rank_mask[i] = Bitboard{0xff} << (56 - 8 * i);
    file_mask[i] = 0;
    for (int r = 0; r < 8; r++) file_mask[i] |= SquareBit(r * 8 + i);
  }

  for (int s = 0; s < 64; s++) {
    int file = FileOf(s), rank = RankOf(s);
    Bitboard beside = StepBit(s, -1, 0) | StepBit(s, 1, 0);
    bool inner_rank = rank >= 1 && rank <= 6;
    adjacent_same_rank[s] = inner_rank ? beside : 0;
    // Rank 1 and rank 8 never take part: below rank 2 and above rank 7 add nothing.
    adjacent_same_or_below[s] =
        inner_rank ? beside | (rank > 1 ? StepBit(s, -1, -1) | StepBit(s, 1, -1) : 0) : 0;
    adjacent_same_or_above[s] =
        inner_rank ? beside | (rank < 6 ? StepBit(s, -1, 1) | StepBit(s, 1, 1) : 0) : 0;

    Bitboard inward = 0, along = 0;
    if (rank == 0) inward |= StepBit(s, 0, 2), along |= beside;
    if (rank == 7) inward |= StepBit(s, 0, -2), along |= beside;
    if (file == 0) inward |= StepBit(s, 2, 0), along |= StepBit(s, 0, -1) | StepBit(s, 0, 1);
    if (file == 7) inward |= StepBit(s, -2, 0), along |= StepBit(s, 0, -1) | StepBit(s, 0, 1);
    // A corner adds the two squares a knight's jump away. a1 ends up with a3, c1, b3 and c2 as
    // inward squares and a2 and b1 as neighbours.
    if ((rank == 0 || rank == 7) && (file == 0 || file == 7)) {
      int df = file == 0 ? 1 : -1, dr = rank == 0 ? 1 : -1;
      inward |= StepBit(s, df, 2 * dr) | StepBit(s, 2 * df, dr);
    }
    edge_inward[s] = inward;
    edge_neighbours[s] = along;
  }

  // The b-file squares belong to the queen's side paths because the rook crosses them, though the
  // king does not.
  castle_path[0] = SquaresNamed("b8c8d8");
  castle_path[1] = SquaresNamed("f8g8");
  castle_path[2] = SquaresNamed("f1g1");
  castle_path[3] = SquaresNamed("b1c1d1");
  hash_age_mask = 0xe7fffffffffe0000ULL;

  region_mask[0] = SquaresNamed("a1b1c1a2b2c2a3b3c3");
  region_mask[1] = FilesFromTo(5, 7);
  region_mask[2] = FilesFromTo(0, 2);
  region_mask[3] = SquaresNamed("f1g1h1f2g2h2f3g3h3");
  region_mask[4] = SquaresNamed("a6b6c6a7b7c7a8b8c8");
  region_mask[5] = SquaresNamed("f6g6h6f7g7h7f8g8h8");
  // Entries 6 to 11 and 14 to 19 come in threes, each set containing the one before it in its
  // group.
  region_mask[6] = SquaresNamed("a2");
  region_mask[7] = SquaresNamed("a1a2");
  region_mask[8] = SquaresNamed("a1b1a2");
  region_mask[9] = SquaresNamed("h2");
  region_mask[10] = SquaresNamed("h1h2");
  region_mask[11] = SquaresNamed("g1h1h2");
  region_mask[12] = FilesFromTo(4, 7);
  region_mask[13] = FilesFromTo(0, 3);
  region_mask[14] = SquaresNamed("a7");
  region_mask[15] = SquaresNamed("a7a8");
  region_mask[16] = SquaresNamed("a7a8b8");
  region_mask[17] = SquaresNamed("h7");
  region_mask[18] = SquaresNamed("h7h8");
  region_mask[19] = SquaresNamed("h7g8h8");

  pawn_region_mask[0] = SquaresNamed("a3b3");
  pawn_region_mask[1] = SquaresNamed("b3c3");
  pawn_region_mask[2] = SquaresNamed("f3g3");
  pawn_region_mask[3] = SquaresNamed("g3h3");
  pawn_region_mask[4] = SquaresNamed("a6b6");
  pawn_region_mask[5] = SquaresNamed("b6c6");
  pawn_region_mask[6] = SquaresNamed("f6g6");
  pawn_region_mask[7] = SquaresNamed("g6h6");
  pawn_region_mask[8] = FilesFromTo(3, 4);
  pawn_region_mask[9] = SquaresNamed("d3d4d5d6");
  pawn_region_mask[10] = SquaresNamed("e3e4e5e6");
}

// Slides both ways from bit position and includes the first occupied bit, so the caller sorts out
// captures from own men. Position 3 with bits 1 and 6 occupied reaches 4, 5, 6 and 2, 1, which is
// 0x76.
int SlideAlongLine(int position, int occupancy, int length) {
  int reached = 0;
  for (int bit = position + 1; bit < 8; bit++) {
    reached |= 1 << bit;
    if (occupancy & (1 << bit)) break;
  }
  for (int bit = position - 1; bit >= 0; bit--) {
    reached |= 1 << bit;
    if (occupancy & (1 << bit)) break;
  }
  // The upward slide runs to bit 7 whatever the length, so bits past a short diagonal are cut off
  // here.
  return reached & ((1 << length) - 1);
}

namespace {

// Fills one slider table for a square whose line is given as its squares in
// line-bit order (bit k is line[k]).
void FillSliderEntries(Bitboard (&attacks)[64], uint8_t (&mobility)[64], const int* line,
                       int length, int position) {
  // Doubling the state puts its six bits back on line bits 1 to 6. Bits 0 and 7 count as empty,
  // which changes nothing, as a slide ends there either way.
  for (int state = 0; state < 64; state++) {
    int reached = SlideAlongLine(position, state * 2, length);
    Bitboard targets = 0;
    for (int k = 0; k < length; k++) {
      if (reached & (1 << k)) targets |= SquareBit(line[k]);
    }
    attacks[state] = targets;
    mobility[state] = static_cast<uint8_t>(std::popcount(targets));
  }
}

// Line of the diagonal through `square` with file step 1 and rank step dr,
// in line-bit order: bit 0 is the square on the highest file.
int DiagonalLine(int square, int dr, int* line, int* position) {
  // Walks to the lowest-file end, lists the squares upward in file, then reverses them. For b2
  // with dr = -1 the list is a3, b2, c1, so line becomes c1, b2, a3 and position is 1. line needs
  // room for eight squares.
  int f = FileOf(square), r = RankOf(square);
  while (SquareAt(f - 1, r - dr) >= 0) f--, r -= dr;  // lowest-file end
  int ordered[8], length = 0;
  for (; SquareAt(f, r) >= 0; f++, r += dr) ordered[length++] = SquareAt(f, r);
  for (int p = 0; p < length; p++) {
    line[length - 1 - p] = ordered[p];
    if (ordered[p] == square) *position = length - 1 - p;
  }
  return length;
}

}  // namespace

void BuildAttackTables() {
  static const int knight_steps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                         {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int king_steps[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                       {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (int s = 0; s < 64; s++) {
    knight_attacks[s] = king_attacks[s] = 0;
    for (int i = 0; i < 8; i++) {
      knight_attacks[s] |= StepBit(s, knight_steps[i][0], knight_steps[i][1]);
      king_attacks[s] |= StepBit(s, king_steps[i][0], king_steps[i][1]);
    }
    pawn_attacks_up[s] = StepBit(s, -1, 1) | StepBit(s, 1, 1);
    pawn_attacks_down[s] = StepBit(s, -1, -1) | StepBit(s, 1, -1);

    ray_north[s] = WalkRay(s, 0, 1);
    ray_south[s] = WalkRay(s, 0, -1);
    ray_east[s] = WalkRay(s, 1, 0);
    ray_west[s] = WalkRay(s, -1, 0);
    ray_north_east[s] = WalkRay(s, 1, 1);
    ray_north_west[s] = WalkRay(s, -1, 1);
    ray_south_east[s] = WalkRay(s, 1, -1);
    ray_south_west[s] = WalkRay(s, -1, -1);
  }
  for (int s = 0; s < 64; s++) {
    diagonal_rays[s] =
        ray_north_east[s] | ray_north_west[s] | ray_south_east[s] | ray_south_west[s];
    straight_rays[s] = ray_north[s] | ray_south[s] | ray_east[s] | ray_west[s];
  }
  // FindSquaresBetween looks up slot 64 when its start square falls off the board, and must get an
  // empty ray.
  ray_north[64] = ray_south[64] = ray_east[64] = ray_west[64] = 0;
  ray_north_east[64] = ray_north_west[64] = ray_south_east[64] = ray_south_west[64] = 0;

  for (int from = 0; from < 64; from++) {
    for (int to = 0; to < 64; to++) {
      int df = FileOf(to) - FileOf(from), dr = RankOf(to) - RankOf(from);
      int step = 0;
      if (from != to && (df == 0 || dr == 0 || std::abs(df) == std::abs(dr))) {
        // Only the signs of the differences matter: a1 to c3 gives 1 and 1, so the step is 9.
        int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        step = sr * 8 + sf;
      }
      direction[from][to] = static_cast<int8_t>(step);
      if (step == 0) {
        // Pairs without a common line, equal squares among them, get all ones, so an AND with the
        // entry removes nothing. Neighbours in line get the empty set instead.
        squares_between[from][to] = ~Bitboard{0};
        continue;
      }
      Bitboard between = 0;
      // The alignment test above guarantees that the steps land exactly on the target square and
      // the loop ends.
      for (int s = from + step; s != to; s += step) between |= SquareBit(s);
      squares_between[from][to] = between;
    }
  }

  for (int s = 0; s < 64; s++) {
    int line[8], position = 0;
    // Line bit 0 is the h-file, as in the bitboard's own bytes, so the square sits at bit 7 -
    // file.
    for (int k = 0; k < 8; k++) line[k] = RankOf(s) * 8 + 7 - k;
    FillSliderEntries(rank_attacks[s], rank_mobility[s], line, 8, 7 - FileOf(s));
    // Bit k is rank index k, the order in which rotate_rl90 lays out a file.
    for (int k = 0; k < 8; k++) line[k] = k * 8 + FileOf(s);
    FillSliderEntries(file_attacks[s], file_mobility[s], line, 8, RankOf(s));
    // A rank step of -1 follows the diagonals of constant file plus rank, as the rl45 numbering
    // does; +1 below follows the rr45 ones.
    int length = DiagonalLine(s, -1, line, &position);
    FillSliderEntries(diag_attacks_rl45[s], diag_mobility_rl45[s], line, length, position);
    length = DiagonalLine(s, 1, line, &position);
    FillSliderEntries(diag_attacks_rr45[s], diag_mobility_rr45[s], line, length, position);
  }
}

// Needs rank_mask and file_mask, so BuildSquareMasks must have run.
void BuildRegionMasks() {
  for (int s = 0; s < 64; s++) {
    int file = FileOf(s), rank = RankOf(s);
    Bitboard beside = StepBit(s, -1, 0) | StepBit(s, 1, 0);
    squares_beside[s] = (rank == 3 || rank == 4) ? beside : 0;
    Bitboard neighbour_files =
        (file > 0 ? file_mask[file - 1] : 0) | (file < 7 ? file_mask[file + 1] : 0);
    adjacent_files[s] = neighbour_files;
    Bitboard above = 0, below = 0;
    for (int r = rank + 1; r < 8; r++) above |= rank_mask[r];
    for (int r = 0; r < rank; r++) below |= rank_mask[r];
    Bitboard three_files = neighbour_files | file_mask[file];
    span_above[s] = three_files & above;
    span_below[s] = three_files & below;
    bool inner_rank = rank >= 1 && rank <= 6;
    // Unlike the spans, these leave out the square's own file and are 0 on the first and last
    // ranks.
    adjacent_above[s] = inner_rank ? neighbour_files & above : 0;
    adjacent_below[s] = inner_rank ? neighbour_files & below : 0;
  }
  third_rank = rank_mask[2];
  sixth_rank = rank_mask[5];
  not_a_file = ~file_mask[0];
  not_h_file = ~file_mask[7];
  dark_squares = 0;
  for (int s = 0; s < 64; s++) {
    // a1 is a dark square and its indices add up to 0, so an even sum means dark.
    if ((FileOf(s) + RankOf(s)) % 2 == 0) dark_squares |= SquareBit(s);
  }
  inner_files = FilesFromTo(1, 6);
  inner_box = inner_files & ~(rank_mask[0] | rank_mask[7]);
}

void BuildPawnRaceMasks() {
  for (int s = 0; s < 64; s++) {
    int file = FileOf(s), rank = RankOf(s) + 1;  // rank 1..8
    for (int i = 0; i < 2; i++) pawn_race_white[i][s] = pawn_race_black[i][s] = 0;
    if (rank == 1 || rank == 8) continue;
    // Pawn moves to promotion, one fewer from the starting rank for the double step: rank 2 needs
    // 8 - 2 - 1 = 5.
    int white_steps = 8 - rank - (rank == 2);
    int black_steps = rank - 1 - (rank == 7);
    for (int t = 0; t < 64; t++) {
      int df = std::abs(FileOf(t) - file);
      int to_eighth = std::max(df, 7 - RankOf(t));
      int to_first = std::max(df, RankOf(t));
      // For White's pawns index 1 allows one king step more than index 0; for Black's index 0 is
      // the wider set. A white pawn on e5 has 3 steps to go: h8 is 3 king moves from e8 and lies
      // in both sets, while a8 is 4 away and lies only in set 1.
      if (to_eighth <= white_steps) pawn_race_white[0][s] |= SquareBit(t);
      if (to_eighth <= white_steps + 1) pawn_race_white[1][s] |= SquareBit(t);
      if (to_first <= black_steps + 1) pawn_race_black[0][s] |= SquareBit(t);
      if (to_first <= black_steps) pawn_race_black[1][s] |= SquareBit(t);
    }
  }
}
