// Colour-generic access to the position record for the move makers, move
// generators and attack tests. W is 1 for White and 0 for Black; every helper
// resolves at compile time, so the hot paths are written once for both sides.
#pragma once

#include <bit>
#include <cstdint>

#include "position/init.h"
#include "position/position.h"

template <int W>
inline Bitboard& OccupiedOf(Position* p) {
  if constexpr (W)
    return p->w_occupied;
  else
    return p->b_occupied;
}
template <int W>
inline Bitboard& PawnsOf(Position* p) {
  if constexpr (W)
    return p->w_pawn;
  else
    return p->b_pawn;
}
template <int W>
inline Bitboard& KnightsOf(Position* p) {
  if constexpr (W)
    return p->w_knight;
  else
    return p->b_knight;
}
template <int W>
inline Bitboard& BishopsOf(Position* p) {
  if constexpr (W)
    return p->w_bishop;
  else
    return p->b_bishop;
}
template <int W>
inline Bitboard& RooksOf(Position* p) {
  if constexpr (W)
    return p->w_rook;
  else
    return p->b_rook;
}
template <int W>
inline Bitboard& QueensOf(Position* p) {
  if constexpr (W)
    return p->w_queen;
  else
    return p->b_queen;
}
template <int W>
inline int8_t& KingOf(Position* p) {
  if constexpr (W)
    return p->white_king;
  else
    return p->black_king;
}
template <int W>
inline int8_t& PieceUnitsOf(Position* p) {
  if constexpr (W)
    return p->white_pieces;
  else
    return p->black_pieces;
}
template <int W>
inline int8_t& PawnCountOf(Position* p) {
  if constexpr (W)
    return p->white_pawns;
  else
    return p->black_pawns;
}
template <int W>
inline int8_t& CastleOf(PlyState* s) {
  if constexpr (W)
    return s->castle_white;
  else
    return s->castle_black;
}

// The kind bitboard of one side; `kind` is 1, 2, 5, 6 or 7.
template <int W>
inline Bitboard& KindBoardOf(Position* p, int kind) {
  switch (kind) {
    case kPawn:
      return PawnsOf<W>(p);
    case kKnight:
      return KnightsOf<W>(p);
    case kBishop:
      return BishopsOf<W>(p);
    case kRook:
      return RooksOf<W>(p);
    default:
      return QueensOf<W>(p);
  }
}

// +1 for White, -1 for Black: the sign of a side's board codes and of its
// contributions to material_evaluation, minors and majors.
template <int W>
constexpr int kSign = W ? 1 : -1;

// Kind of the man on a square as seen by the side W that captures it (the
// board holds the opponent's codes with the opposite sign).
template <int W>
inline int EnemyKindOn(const Position* p, int square) {
  return W ? -p->board[square] : p->board[square];
}

// Scan order: White takes its highest square first, Black its lowest; each
// call removes the square it returns from the set.
template <int W>
inline int TakeNextSquare(Bitboard& set) {
  if constexpr (W) {
    int square = 63 - std::countr_zero(set);
    set &= set - 1;
    return square;
  } else {
    int square = std::countl_zero(set);
    set -= 0x8000000000000000ull >> square;  // the flags of a subtraction end the loop
    return square;
  }
}

// A pawn step of one rank forward for side W, applied to a set of squares
// (a square s+8 is bit 63 - s - 8, so White's forward is a right shift).
template <int W>
inline Bitboard ShiftForward(Bitboard set, int ranks = 1) {
  if constexpr (W)
    return set >> (8 * ranks);
  else
    return set << (8 * ranks);
}

// The rank of a side's pawn promotions and of its pawns about to promote.
template <int W>
constexpr Bitboard kPromotionRank = W ? 0x00000000000000ffull : 0xff00000000000000ull;
template <int W>
constexpr Bitboard kSeventhRank = W ? 0x000000000000ff00ull : 0x00ff000000000000ull;

// Exchange values of the kinds; a king counts far above everything else.
constexpr int kExchangeValue[8] = {0, 100, 300, 40000, 0, 300, 500, 900};

// Whether a man of side W attacks the square, with the current occupancy.
template <int W>
inline bool SquareAttackedBy(Position* p, int square) {
  if (W ? (pawn_attacks_down[square] & p->w_pawn) : (pawn_attacks_up[square] & p->b_pawn))
    return true;
  if (knight_attacks[square] & KnightsOf<W>(p)) return true;
  // A slider lookup is made only when a slider of the side stands on one of
  // the square's lines at all.
  const Bitboard diagonal = p->bishops_queens & OccupiedOf<W>(p);
  if ((diagonal_rays[square] & diagonal) && (AttacksBishop(p, square) & diagonal)) return true;
  const Bitboard straight = p->rooks_queens & OccupiedOf<W>(p);
  if ((straight_rays[square] & straight) && (AttacksRook(p, square) & straight)) return true;
  return (king_attacks[square] & set_mask[KingOf<W>(p)]) != 0;
}

// Whether the king of side W stands attacked once W's move has been made,
// for a king that was not attacked before the move. A man other than the king
// can only open the line between the king and an enemy slider that its from
// square stood on, so one line is looked at; king moves and en passant (a
// second man leaves its square) take the full test.
template <int W>
inline bool KingAttackedAfterMove(Position* p, Move move) {
  const int king = KingOf<W>(p);
  const int piece = MovePiece(move);
  if (piece == kKing || (piece == kPawn && MoveCaptured(move) == kPawn))
    return SquareAttackedBy<!W>(p, king);
  const Bitboard enemy = OccupiedOf<!W>(p);
  const Bitboard from = set_mask[MoveFrom(move)];
  if (diagonal_rays[king] & from) return AttacksBishop(p, king) & p->bishops_queens & enemy;
  if (straight_rays[king] & from) return AttacksRook(p, king) & p->rooks_queens & enemy;
  return false;
}
