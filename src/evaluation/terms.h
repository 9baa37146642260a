// Every weight of the evaluation, by name, and the table of named terms that
// the "evaluation" and "personality" commands list, change, save and load.
#pragma once

#include <cstdint>

// One row of the term table.  name is exactly 32 characters (blank padded, a
// group header padded with '-'), empty for an empty row.  size 0 is a single
// value, n > 0 an array of n values, -64 a piece/square table indexed by
// square (a1 = 0).  value is null for group headers and empty rows.
struct PersonalityTerm {
  char name[33];
  int32_t size;
  int32_t* value;
};

constexpr int kPersonalityTerms = 256;
extern PersonalityTerm personality_terms[kPersonalityTerms];

// Raw piece values.
extern int32_t pawn_value;
extern int32_t knight_value;
extern int32_t bishop_value;
extern int32_t rook_value;
extern int32_t queen_value;
extern int32_t bad_trade;

// Pawn evaluation.
extern int32_t center_pawn_blocked;
extern int32_t center_pawn_unmoved;
extern int32_t pawn_duo;
extern int32_t protected_passed_pawn_wins;
extern int32_t pawn_weak_one;
extern int32_t pawn_weak_two;
extern int32_t pawn_can_promote;
extern int32_t won_kp_ending;
extern int32_t split_passed_pawn;
extern int32_t pawn_pst[64];
extern int32_t connected_passed_pawn[8];
extern int32_t hidden_passed_pawn[8];
extern int32_t passed_pawn[8];
extern int32_t blockading_passed_pawn[8];
extern int32_t isolated_pawn[9];
extern int32_t isolated_pawn_open_file[9];
extern int32_t doubled_pawn[9];
extern int32_t doubled_isolated_pawn[9];
extern int32_t supported_passed_pawn[8];
extern int32_t outside_passed_pawn[128];

// Knight scoring.
extern int32_t knight_king_tropism[8];
extern int32_t knight_pst[64];
extern int32_t knight_outpost[64];

// Bishop scoring.
extern int32_t bishop_over_knight_endgame;
extern int32_t bishop_trapped;
extern int32_t bishop_bad;
extern int32_t bishop_pair[3];
extern int32_t bishop_king_tropism[8];
extern int32_t bishop_pst[64];

// Rook scoring.
extern int32_t rook_on_7th;
extern int32_t rook_connected_7th;
extern int32_t rook_trapped;
extern int32_t rook_behind_passed_pawn;
extern int32_t rook_half_open_file;
extern int32_t rook_open_file[9][8];  // [number of open files][file]
extern int32_t rook_reaches_open_file;
extern int32_t rook_king_tropism[8];
extern int32_t rook_king_file_tropism[8];
extern int32_t rook_pst[64];

// Queen scoring.
extern int32_t queen_rook_on_7th;
extern int32_t queen_offside;
extern int32_t queen_king_tropism[8];
extern int32_t queen_king_file_tropism[8];
extern int32_t queen_pst[64];
extern int32_t queen_pawn_safety_scale[16];
extern int32_t queen_tropism_scale[16];

// King scoring.
extern int32_t king_king_tropism;
extern int32_t trojan_horse_threat;
extern int32_t king_pst_normal[64];
extern int32_t king_pst_kside[64];
extern int32_t king_pst_qside[64];
extern int32_t king_open_file[8];
extern int32_t king_half_open_file[8];
extern int32_t king_shield_vector[16];
extern int32_t king_tropism_vector[16];

// Development scoring.
extern int32_t development_thematic;
extern int32_t development_unmoved;
extern int32_t development_blocked_center_pawn;
extern int32_t development_losing_castle;
extern int32_t development_not_castled;

// Derived tables, rebuilt by MirrorPieceSquareTables: Black's copies of the
// tables that differ by rank (black[s] = white[s ^ 56]) and the king-safety
// matrix [shelter defects][tropism].
extern int32_t black_pawn_pst[64];
extern int32_t black_knight_outpost[64];
extern int32_t black_king_pst_normal[64];
extern int32_t black_king_pst_kside[64];
extern int32_t black_king_pst_qside[64];
extern int32_t king_safety_matrix[16][16];

// Rebuilds the five Black tables, then the king-safety matrix.
void MirrorPieceSquareTables();
// Rebuilds king_safety_matrix from king_shield_vector and king_tropism_vector.
void BuildInterpolationTable();

// Limits an index computed from user-settable terms to 0..size-1, so that a
// term set to a negative or oversized value never reads outside a table.
inline int ClampTableIndex(int index, int size) {
  return index < 0 ? 0 : (index >= size ? size - 1 : index);
}

// The king-safety matrix entry for shelter defects j and tropism a, both
// clamped to 0..15 (either may come from a scale vector the user changed).
inline int32_t KingSafetyMatrixEntry(int j, int a) {
  return king_safety_matrix[ClampTableIndex(j, 16)][ClampTableIndex(a, 16)];
}

// Value of a piece kind (1..7, king and 4 count nothing).
int32_t PieceValue(int kind);
