// The evaluation term table: every weight of the evaluation, by name.
#include "evaluation/evaluation.h"

int32_t pawn_value = 100;
int32_t knight_value = 300;
int32_t bishop_value = 300;
int32_t rook_value = 500;
int32_t queen_value = 900;
int32_t bad_trade = 150;

int32_t PieceValue(int kind) {
  switch (kind) {
    case 1: return pawn_value;
    case 2: return knight_value;
    case 5: return bishop_value;
    case 6: return rook_value;
    case 7: return queen_value;
    default: return 0;
  }
}
