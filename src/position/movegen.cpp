// Pseudo-legal move generation in two parts, captures (with queen
// promotions) and quiet moves (with castling and under-promotions), and the
// test of a stored move against the current position.
#include "core/records.h"
#include "position/init.h"
#include "position/position.h"
#include "position/sides.h"

namespace {

inline Move MakeMoveWord(int from, int to, int piece, int captured, int promotion = 0) {
  return Move(from) | Move(to) << 6 | Move(piece) << 12 | Move(captured) << 15 |
         Move(promotion) << 18;
}

// Appends the moves of one man to every square of `targets`.
template <int W>
inline Move* AddTargets(Position* p, Move* list, int from, int piece, Bitboard targets) {
  while (targets) {
    int to = TakeNextSquare<W>(targets);
    *list++ = MakeMoveWord(from, to, piece, EnemyKindOn<W>(p, to));
  }
  return list;
}

template <int W>
inline Move* AddQuietTargets(Move* list, int from, int piece, Bitboard targets) {
  while (targets) {
    int to = TakeNextSquare<W>(targets);
    *list++ = MakeMoveWord(from, to, piece, 0);
  }
  return list;
}

// Appends, for each man of `men`, the moves to its attacked squares within
// `mask`; `quiet` marks a mask of empty squares.
template <int W, bool quiet>
inline Move* AddPieceMoves(Position* p, Move* list, Bitboard mask) {
  Bitboard men = KnightsOf<W>(p);
  while (men) {
    int from = TakeNextSquare<W>(men);
    Bitboard targets = knight_attacks[from] & mask;
    list = quiet ? AddQuietTargets<W>(list, from, kKnight, targets)
                 : AddTargets<W>(p, list, from, kKnight, targets);
  }
  men = BishopsOf<W>(p);
  while (men) {
    int from = TakeNextSquare<W>(men);
    Bitboard targets = AttacksBishop(p, from) & mask;
    list = quiet ? AddQuietTargets<W>(list, from, kBishop, targets)
                 : AddTargets<W>(p, list, from, kBishop, targets);
  }
  men = RooksOf<W>(p);
  while (men) {
    int from = TakeNextSquare<W>(men);
    Bitboard targets = AttacksRook(p, from) & mask;
    list = quiet ? AddQuietTargets<W>(list, from, kRook, targets)
                 : AddTargets<W>(p, list, from, kRook, targets);
  }
  men = QueensOf<W>(p);
  while (men) {
    int from = TakeNextSquare<W>(men);
    Bitboard targets = AttacksQueen(p, from) & mask;
    list = quiet ? AddQuietTargets<W>(list, from, kQueen, targets)
                 : AddTargets<W>(p, list, from, kQueen, targets);
  }
  const int king = KingOf<W>(p);
  Bitboard targets = king_attacks[king] & mask;
  list = quiet ? AddQuietTargets<W>(list, king, kKing, targets)
               : AddTargets<W>(p, list, king, kKing, targets);
  return list;
}

// Pawn capture targets for side W: toward the a-file (left) or the h-file.
// White's a-file capture is +7 (bit -7), h-file +9; Black's a-file -9, h-file -7.
template <int W, bool to_a_file>
inline Bitboard PawnCaptureTargets(Bitboard pawns) {
  if constexpr (W) {
    return to_a_file ? (pawns & not_a_file) >> 7 : (pawns & not_h_file) >> 9;
  } else {
    return to_a_file ? (pawns & not_a_file) << 9 : (pawns & not_h_file) << 7;
  }
}
template <int W, bool to_a_file>
constexpr int kPawnCaptureStep = W ? (to_a_file ? 7 : 9) : (to_a_file ? -9 : -7);

template <int W>
Move* CapturesFor(SearchBlock* block, int ply, Move* list) {
  Position* p = &block->pos;
  const Bitboard enemy = OccupiedOf<!W>(p);
  const Bitboard empty = ~(p->w_occupied | p->b_occupied);
  list = AddPieceMoves<W, false>(p, list, enemy);

  const Bitboard pawns = PawnsOf<W>(p);
  constexpr int kForward = W ? 8 : -8;
  Bitboard pushes = ShiftForward<W>(pawns & kSeventhRank<W>) & empty;
  while (pushes) {
    int to = TakeNextSquare<W>(pushes);
    *list++ = MakeMoveWord(to - kForward, to, kPawn, 0, kQueen);
  }

  const int ep = block->ply_state[ply].enpassant;
  const Bitboard takeable = enemy | (ep ? set_mask[ep] : 0);
  Bitboard targets = PawnCaptureTargets<W, true>(pawns) & takeable;
  while (targets) {
    int to = TakeNextSquare<W>(targets);
    int captured = p->board[to] ? EnemyKindOn<W>(p, to) : kPawn;
    int promotion = (set_mask[to] & kPromotionRank<W>) ? kQueen : 0;
    *list++ = MakeMoveWord(to - kPawnCaptureStep<W, true>, to, kPawn, captured, promotion);
  }
  targets = PawnCaptureTargets<W, false>(pawns) & takeable;
  while (targets) {
    int to = TakeNextSquare<W>(targets);
    int captured = p->board[to] ? EnemyKindOn<W>(p, to) : kPawn;
    int promotion = (set_mask[to] & kPromotionRank<W>) ? kQueen : 0;
    *list++ = MakeMoveWord(to - kPawnCaptureStep<W, false>, to, kPawn, captured, promotion);
  }
  return list;
}

// The castling squares of side W: the king's home, and the paths that must be
// empty ([2] White king side, [3] White queen side, [1] and [0] for Black).
template <int W>
constexpr int kKingHome = W ? 4 : 60;
template <int W>
inline Bitboard KingSidePath() {
  return castle_path[W ? 2 : 1];
}
template <int W>
inline Bitboard QueenSidePath() {
  return castle_path[W ? 3 : 0];
}

template <int W>
inline bool CanCastleKingSide(Position* p, int castle) {
  constexpr int e = kKingHome<W>;
  return (castle & 1) && !((p->w_occupied | p->b_occupied) & KingSidePath<W>()) &&
         !SquareAttackedBy<!W>(p, e) && !SquareAttackedBy<!W>(p, e + 1) &&
         !SquareAttackedBy<!W>(p, e + 2);
}

template <int W>
inline bool CanCastleQueenSide(Position* p, int castle) {
  constexpr int e = kKingHome<W>;
  return (castle & 2) && !((p->w_occupied | p->b_occupied) & QueenSidePath<W>()) &&
         !SquareAttackedBy<!W>(p, e) && !SquareAttackedBy<!W>(p, e - 1) &&
         !SquareAttackedBy<!W>(p, e - 2);
}

template <int W>
inline Move* AddUnderPromotions(Move* list, int from, int to, int captured) {
  *list++ = MakeMoveWord(from, to, kPawn, captured, kRook);
  *list++ = MakeMoveWord(from, to, kPawn, captured, kBishop);
  *list++ = MakeMoveWord(from, to, kPawn, captured, kKnight);
  return list;
}

template <int W>
Move* QuietsFor(SearchBlock* block, int ply, Move* list) {
  Position* p = &block->pos;
  const int castle = CastleOf<W>(&block->ply_state[ply]);
  if (castle > 0) {
    constexpr int e = kKingHome<W>;
    if (CanCastleKingSide<W>(p, castle)) *list++ = MakeMoveWord(e, e + 2, kKing, 0);
    if (CanCastleQueenSide<W>(p, castle)) *list++ = MakeMoveWord(e, e - 2, kKing, 0);
  }
  const Bitboard empty = ~(p->w_occupied | p->b_occupied);
  list = AddPieceMoves<W, true>(p, list, empty);

  const Bitboard pawns = PawnsOf<W>(p);
  constexpr int kForward = W ? 8 : -8;
  const Bitboard single = ShiftForward<W>(pawns) & empty;
  Bitboard targets = ShiftForward<W>(single & (W ? third_rank : sixth_rank)) & empty;
  while (targets) {
    int to = TakeNextSquare<W>(targets);
    *list++ = MakeMoveWord(to - 2 * kForward, to, kPawn, 0);
  }
  targets = single;
  while (targets) {
    int to = TakeNextSquare<W>(targets);
    if (set_mask[to] & kPromotionRank<W>) {
      list = AddUnderPromotions<W>(list, to - kForward, to, 0);
    } else {
      *list++ = MakeMoveWord(to - kForward, to, kPawn, 0);
    }
  }

  const Bitboard last_rank_men = OccupiedOf<!W>(p) & kPromotionRank<W>;
  if (pawns & kSeventhRank<W>) {
    targets = PawnCaptureTargets<W, true>(pawns) & last_rank_men;
    while (targets) {
      int to = TakeNextSquare<W>(targets);
      list = AddUnderPromotions<W>(list, to - kPawnCaptureStep<W, true>, to, EnemyKindOn<W>(p, to));
    }
    targets = PawnCaptureTargets<W, false>(pawns) & last_rank_men;
    while (targets) {
      int to = TakeNextSquare<W>(targets);
      list =
          AddUnderPromotions<W>(list, to - kPawnCaptureStep<W, false>, to, EnemyKindOn<W>(p, to));
    }
  }
  return list;
}

template <int W>
int PseudoLegalFor(SearchBlock* block, int ply, Move move) {
  Position* p = &block->pos;
  const int from = MoveFrom(move);
  const int to = MoveTo(move);
  const int piece = MovePiece(move);
  const int captured = MoveCaptured(move);
  if (piece == 0 || p->board[from] != kSign<W> * piece) return 0;
  const Bitboard occupied = p->w_occupied | p->b_occupied;

  switch (piece) {
    case kKing:
      if (to - from == 2 || from - to == 2) {
        const int castle = CastleOf<W>(&block->ply_state[ply]);
        if (castle <= 0) return 0;
        constexpr int e = kKingHome<W>;
        if (from != e) return 0;
        if (to == e + 2) return CanCastleKingSide<W>(p, castle);
        if (to == e - 2) return CanCastleQueenSide<W>(p, castle);
        return 0;
      }
      break;
    case kPawn: {
      const int delta = to - from;
      if (delta == 8 || delta == -8) {
        return (W ? delta > 0 : delta < 0) && p->board[to] == 0;
      }
      if (delta == 16 || delta == -16) {
        const int behind = W ? to - 8 : to + 8;
        return p->board[to] == 0 && p->board[behind] == 0;
      }
      if (captured == 0) return 0;
      const int behind = W ? to - 8 : to + 8;
      const int ep = block->ply_state[ply].enpassant;
      if (p->board[to] == 0 && p->board[behind] == -kSign<W> * kPawn && ep && ep == to) return 1;
      if (squares_between[from][to] & occupied) return 0;
      break;
    }
    case kBishop:
    case kRook:
    case kQueen:
      if (squares_between[from][to] & occupied) return 0;
      break;
    default:
      break;
  }
  return captured == EnemyKindOn<W>(p, to) && captured != kKing;
}

}  // namespace

Move* GenerateCaptureMoves(SearchBlock* block, int ply, int wtm, Move* list) {
  return wtm ? CapturesFor<1>(block, ply, list) : CapturesFor<0>(block, ply, list);
}

Move* GenerateQuietMoves(SearchBlock* block, int ply, int wtm, Move* list) {
  return wtm ? QuietsFor<1>(block, ply, list) : QuietsFor<0>(block, ply, list);
}

int IsMovePseudoLegal(SearchBlock* block, int ply, int wtm, Move move) {
  return wtm ? PseudoLegalFor<1>(block, ply, move) : PseudoLegalFor<0>(block, ply, move);
}
