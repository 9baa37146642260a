// Tables built once at start-up (bit scans, masks, attack tables, hash keys)
// and the inline helpers that read slider attacks off the rotated boards.
// Every table is filled by the builders declared in position.h and is
// read-only afterwards.
#pragma once

#include <cstdint>

#include "core/types.h"

// ---------------------------------------------------------------------------
// Byte and 16-bit tables (InitializeZeroMasks). A "rank byte" is the 8-bit set
// of files of one rank, file a in bit 7 and file h in bit 0.
extern uint8_t first_one_16[65536];     // leading zeros of x within 16 bits; 16 for 0
extern uint8_t last_one_16[65536];      // 15 - lowest set bit of x; 16 for 0
extern uint8_t first_one_8[256];        // lowest file present; 8 for none
extern uint8_t last_one_8[256];         // highest file present; 8 for none
extern uint8_t pop_count_8[256];        // set bits of a byte
extern uint8_t adjacent_pair_8[256];    // higher file of the highest adjacent pair; 0 none
extern uint8_t widest_gap_8[256];       // most empty files between two neighbouring files
extern uint8_t outside_far[256][256];   // [own files][other side's files]: 0..2
extern uint8_t outside_near[256][256];  // [own files][other side's files]: 0..2

// ---------------------------------------------------------------------------
// Square masks and rotated numberings (BuildSquareMasks). Index 64 is "no
// square": the empty set in every set, clear and ray table.
extern Bitboard set_mask[65];
extern Bitboard clear_mask[65];
extern Bitboard set_mask_rl90[65];
extern Bitboard set_mask_rl45[65];
extern Bitboard set_mask_rr45[65];
extern Bitboard clear_mask_rl90[65];
extern Bitboard clear_mask_rl45[65];
extern Bitboard clear_mask_rr45[65];
extern Bitboard rank_mask[8];
extern Bitboard file_mask[8];

// Square -> index in each rotated board (the board holds the square at bit
// 63 - index), the inverse maps, and the length of each square's diagonal.
extern uint8_t rotate_rl90[64];
extern uint8_t rotate_rl45[64];
extern uint8_t rotate_rr45[64];
extern uint8_t unrotate_rl90[64];
extern uint8_t unrotate_rl45[64];
extern uint8_t unrotate_rr45[64];
extern uint8_t diag_length_rl45[64];
extern uint8_t diag_length_rr45[64];
// Right shifts that bring a diagonal's state bits to bits 0..5. They range
// from 1 to 64 (64 on the one-square diagonals): never shift by them
// directly, use DiagStateRl45 / DiagStateRr45 below.
extern uint8_t shift_rl45[64];
extern uint8_t shift_rr45[64];

// ---------------------------------------------------------------------------
// Attack tables (BuildAttackTables).
extern Bitboard knight_attacks[64];
extern Bitboard king_attacks[64];
extern Bitboard pawn_attacks_up[64];    // toward rank 8: a white pawn's captures
extern Bitboard pawn_attacks_down[64];  // toward rank 1: a black pawn's captures
extern Bitboard ray_north[65];          // +8
extern Bitboard ray_south[65];          // -8
extern Bitboard ray_east[65];           // +1
extern Bitboard ray_west[65];           // -1
extern Bitboard ray_north_east[65];     // +9
extern Bitboard ray_north_west[65];     // +7
extern Bitboard ray_south_east[65];     // -7
extern Bitboard ray_south_west[65];     // -9
// Every square a bishop or a rook on the square sees on an empty board.
extern Bitboard diagonal_rays[64];
extern Bitboard straight_rays[64];
extern int8_t direction[64][64];          // step from -> to on a common line; 0 none
extern Bitboard squares_between[64][64];  // strictly between; all squares when no line
// Slider targets by square and 6-bit line state.
extern Bitboard rank_attacks[64][64];
extern Bitboard file_attacks[64][64];
extern Bitboard diag_attacks_rl45[64][64];  // diagonal of constant file + rank (step 7)
extern Bitboard diag_attacks_rr45[64][64];  // diagonal of constant file - rank (step 9)
extern uint8_t rank_mobility[64][64];
extern uint8_t file_mobility[64][64];
extern uint8_t diag_mobility_rl45[64][64];
extern uint8_t diag_mobility_rr45[64][64];

// ---------------------------------------------------------------------------
// Pawn-structure and region masks (BuildSquareMasks, BuildRegionMasks,
// BuildPawnRaceMasks).
extern Bitboard squares_beside[64];  // left and right on ranks 4 and 5 only
extern Bitboard span_above[64];      // own and adjacent files, every rank above
extern Bitboard span_below[64];
extern Bitboard adjacent_above[64];  // adjacent files only, ranks above; ranks 2-7
extern Bitboard adjacent_below[64];
extern Bitboard adjacent_files[64];          // the whole files beside the square's file
extern Bitboard adjacent_same_rank[64];      // beside on its rank; ranks 2-7
extern Bitboard adjacent_same_or_below[64];  // adjacent files, same rank and below
extern Bitboard adjacent_same_or_above[64];  // adjacent files, same rank and above
extern Bitboard edge_inward[64];
extern Bitboard edge_neighbours[64];
// [0] White to move, [1] Black to move.
extern Bitboard pawn_race_white[2][64];
extern Bitboard pawn_race_black[2][64];
// Squares that must be empty to castle: [0] Black queen side, [1] Black king
// side, [2] White king side, [3] White queen side.
extern Bitboard castle_path[4];
extern Bitboard third_rank;
extern Bitboard sixth_rank;
extern Bitboard not_a_file;
extern Bitboard not_h_file;
extern Bitboard dark_squares;
extern Bitboard inner_box;
extern Bitboard inner_files;
extern uint64_t hash_age_mask;
extern Bitboard region_mask[20];
extern Bitboard pawn_region_mask[11];

// The 8-bit set of line positions a slider at `position` reaches on a line
// of `length` squares with the given occupancy.
int SlideAlongLine(int position, int occupancy, int length);

// ---------------------------------------------------------------------------
// Hash keys (GenerateHashKeys).
// piece_keys[side][kind][square]: side 1 White, 0 Black; kind is the piece
// code 1..7 (kinds 0 and 4 hold zeros).
extern uint64_t piece_keys[2][8][64];
extern uint64_t enpassant_keys[65];  // [0] is 0
// [0] White king side, [1] White queen side, [2] Black king side,
// [3] Black queen side; a key is in hash_key while its right is absent.
extern uint64_t castle_keys[4];
constexpr int kCastleWhiteKing = 0, kCastleWhiteQueen = 1;
constexpr int kCastleBlackKing = 2, kCastleBlackQueen = 3;
extern uint64_t book_side_key[2];  // indexed by wtm

// Key of a man given by its signed board code.
inline uint64_t PieceKey(int code, int square) {
  return code > 0 ? piece_keys[1][code][square] : piece_keys[0][-code][square];
}

// State of the one random generator: 55 words and two indices.
struct RandomState {
  uint32_t x[55];
  int i;
  int j;
  int first;  // set until the first draw loads the fixed words
};
extern RandomState random_state;

// ---------------------------------------------------------------------------
// Slider attacks off the rotated boards. The *Of forms take the occupancy
// board of that numbering; the others read it from the position.
// The rank and file shifts are 57 - 8 * rank and 57 - 8 * file, taken as
// one bit and then (7 - rank) or (7 - file) bytes: the byte counts come
// straight from the inverted square, and the one-bit shift of a board that
// stays the same for a whole generator is done once.
inline int RankStateOf(Bitboard occupied, int square) {
  return static_cast<int>((occupied >> 1) >> (~square & 56)) & 63;
}
inline int FileStateOf(Bitboard occupied_rl90, int square) {
  return static_cast<int>((occupied_rl90 >> 1) >> ((~square & 7) << 3)) & 63;
}
// The diagonal shifts reach 64; shifting in two steps gives 0 there instead
// of an undefined shift.
inline int DiagStateRl45Of(Bitboard occupied_rl45, int square) {
  return static_cast<int>((occupied_rl45 >> 1) >> (shift_rl45[square] - 1)) & 63;
}
inline int DiagStateRr45Of(Bitboard occupied_rr45, int square) {
  return static_cast<int>((occupied_rr45 >> 1) >> (shift_rr45[square] - 1)) & 63;
}

inline int RankState(const Position* pos, int square) {
  return RankStateOf(pos->w_occupied | pos->b_occupied, square);
}
inline int FileState(const Position* pos, int square) {
  return FileStateOf(pos->occupied_rl90, square);
}
inline int DiagStateRl45(const Position* pos, int square) {
  return DiagStateRl45Of(pos->occupied_rl45, square);
}
inline int DiagStateRr45(const Position* pos, int square) {
  return DiagStateRr45Of(pos->occupied_rr45, square);
}

inline Bitboard AttacksRank(const Position* pos, int square) {
  return rank_attacks[square][RankState(pos, square)];
}
inline Bitboard AttacksFile(const Position* pos, int square) {
  return file_attacks[square][FileState(pos, square)];
}
// The attack lookups shift the diagonal boards once, by the shift modulo 64:
// a shift of 64 (a one-square diagonal) then reads some state other than 0,
// but every state of such a diagonal attacks nothing.
inline Bitboard AttacksDiagRl45(const Position* pos, int square) {
  return diag_attacks_rl45[square][(pos->occupied_rl45 >> (shift_rl45[square] & 63)) & 63];
}
inline Bitboard AttacksDiagRr45(const Position* pos, int square) {
  return diag_attacks_rr45[square][(pos->occupied_rr45 >> (shift_rr45[square] & 63)) & 63];
}
inline Bitboard AttacksBishop(const Position* pos, int square) {
  return AttacksDiagRl45(pos, square) | AttacksDiagRr45(pos, square);
}
inline Bitboard AttacksRook(const Position* pos, int square) {
  return AttacksRank(pos, square) | AttacksFile(pos, square);
}
inline Bitboard AttacksQueen(const Position* pos, int square) {
  return AttacksBishop(pos, square) | AttacksRook(pos, square);
}

inline int MobilityRank(const Position* pos, int square) {
  return rank_mobility[square][RankState(pos, square)];
}
inline int MobilityFile(const Position* pos, int square) {
  return file_mobility[square][FileState(pos, square)];
}
inline int MobilityDiagRl45(const Position* pos, int square) {
  return diag_mobility_rl45[square][DiagStateRl45(pos, square)];
}
inline int MobilityDiagRr45(const Position* pos, int square) {
  return diag_mobility_rr45[square][DiagStateRr45(pos, square)];
}
inline int MobilityBishop(const Position* pos, int square) {
  return MobilityDiagRl45(pos, square) + MobilityDiagRr45(pos, square);
}
inline int MobilityRook(const Position* pos, int square) {
  return MobilityRank(pos, square) + MobilityFile(pos, square);
}
