// The static evaluation and the named table of evaluation terms.
#pragma once

#include <cstdint>

#include "evaluation/pawn_entry.h"

struct SearchBlock;

// Raw piece values: the first rows of the term table, read by making moves and
// the material sums as well as by the evaluation.
extern int32_t pawn_value;
extern int32_t knight_value;
extern int32_t bishop_value;
extern int32_t rook_value;
extern int32_t queen_value;
extern int32_t bad_trade;

// Value of a piece kind (1..7, king and 4 count nothing).
int32_t PieceValue(int kind);
