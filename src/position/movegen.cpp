// Pseudo-legal move generation in two parts, captures (with queen
// promotions) and quiet moves (with castling and under-promotions), and the
// test of a stored move against the current position.
#include <bit>

#include "core/records.h"
#include "position/init.h"
#include "position/position.h"
#include "position/sides.h"
#include "position/target_words.h"

namespace {

// The fields of a move word never overlap, so they are added rather than
// or-ed: the compiler then folds a from square written as to - step into the
// to term.
inline Move MakeMoveWord(int from, int to, int piece, int captured, int promotion = 0) {
  return Move(from) + (Move(to) << 6) + (Move(piece) << 12) + (Move(captured) << 15) +
         (Move(promotion) << 18);
}

// The word base of a pawn move whose from square is its to square plus
// `offset`: the to square is then added once as to and once as from.
inline Move PawnWordBase(int offset) {
  return MakeMoveWord(offset, 0, kPawn, 0);
}

// The moves of one man to every square of `targets`: enemy men when
// `capture` is set, empty squares otherwise.
template <int W, bool capture, int piece>
inline Move* AddTargets(const Position* p, Move* list, int from, Bitboard targets) {
  // Most men capture nothing: their word base is then not worth making.
  if constexpr (capture) {
    if (!targets) return list;
  }
  return AddTargetWords<W, TargetWordsOf{capture, false}, piece == kQueen>(
      p->board, list, MakeMoveWord(from, 0, piece, 0), targets);
}

// Appends, for each man of `men`, the moves to its attacked squares within
// `mask`; `quiet` marks a mask of empty squares.
template <int W, bool quiet>
inline Move* AddPieceMoves(Position* p, Move* list, Bitboard mask) {
  Bitboard men = KnightsOf<W>(p);
  while (men) {
    int from = TakeNextSquare<W>(men);
    Bitboard targets = knight_attacks[from] & mask;
    list = AddTargets<W, !quiet, kKnight>(p, list, from, targets);
  }
  men = BishopsOf<W>(p);
  while (men) {
    int from = TakeNextSquare<W>(men);
    Bitboard targets = AttacksBishop(p, from) & mask;
    list = AddTargets<W, !quiet, kBishop>(p, list, from, targets);
  }
  men = RooksOf<W>(p);
  while (men) {
    int from = TakeNextSquare<W>(men);
    Bitboard targets = AttacksRook(p, from) & mask;
    list = AddTargets<W, !quiet, kRook>(p, list, from, targets);
  }
  men = QueensOf<W>(p);
  while (men) {
    int from = TakeNextSquare<W>(men);
    Bitboard targets = AttacksQueen(p, from) & mask;
    list = AddTargets<W, !quiet, kQueen>(p, list, from, targets);
  }
  const int king = KingOf<W>(p);
  Bitboard targets = king_attacks[king] & mask;
  list = AddTargets<W, !quiet, kKing>(p, list, king, targets);
  return list;
}

// The squares off the a-file and off the h-file, and the rank from which a side's pawns may advance
// two squares once they have stepped one (White's third, Black's sixth).
constexpr Bitboard kNotAFile = 0x7f7f7f7f7f7f7f7full;
constexpr Bitboard kNotHFile = 0xfefefefefefefefeull;
template <int W>
constexpr Bitboard kDoublePushRank = W ? 0x0000ff0000000000ull : 0x0000000000ff0000ull;

// Pawn capture targets for side W: toward the a-file (left) or the h-file.
// White's a-file capture is +7 (bit -7), h-file +9; Black's a-file -9, h-file -7.
template <int W, bool to_a_file>
inline Bitboard PawnCaptureTargets(Bitboard pawns) {
  if constexpr (W) {
    return to_a_file ? (pawns & kNotAFile) >> 7 : (pawns & kNotHFile) >> 9;
  } else {
    return to_a_file ? (pawns & kNotAFile) << 9 : (pawns & kNotHFile) << 7;
  }
}
template <int W, bool to_a_file>
constexpr int kPawnCaptureStep = W ? (to_a_file ? 7 : 9) : (to_a_file ? -9 : -7);

// Pawn captures in one direction. An empty target is the en passant
// square, whose captured man is a pawn. With `promoting` set (some pawn
// stands on the seventh rank) the promotion rank is taken first, as a set of
// its own, since it comes first in either side's scan order: queen
// promotions, then the plain captures.
template <int W, bool to_a_file, bool promoting>
inline Move* AddPawnCaptures(Position* p, Move* list, Bitboard targets) {
  constexpr int step = kPawnCaptureStep<W, to_a_file>;
  if constexpr (promoting) {
    Bitboard promotions = targets & kPromotionRank<W>;
    while (promotions) {
      const int to = TakeNextSquare<W>(promotions);
      *list++ = MakeMoveWord(to - step, to, kPawn, EnemyKindOn<W>(p, to), kQueen);
    }
    targets &= ~kPromotionRank<W>;
  }
  return AddTargetWords<W, TargetWordsOf{true, true}>(p->board, list, PawnWordBase(-step), targets);
}

// Both directions of pawn captures onto the men and the square of `takeable`.
template <int W, bool promoting>
inline Move* AddAllPawnCaptures(Position* p, Move* list, Bitboard pawns, Bitboard takeable) {
  list =
      AddPawnCaptures<W, true, promoting>(p, list, PawnCaptureTargets<W, true>(pawns) & takeable);
  return AddPawnCaptures<W, false, promoting>(p, list,
                                              PawnCaptureTargets<W, false>(pawns) & takeable);
}

template <int W>
Move* CapturesFor(SearchBlock* block, int ply, Move* list) {
  Position* p = &block->pos;
  const Bitboard enemy = OccupiedOf<!W>(p);
  const Bitboard empty = ~(p->w_occupied | p->b_occupied);
  list = AddPieceMoves<W, false>(p, list, enemy);

  const Bitboard pawns = PawnsOf<W>(p);
  constexpr int kForward = W ? 8 : -8;
  const int ep = block->ply_state[ply].enpassant;
  const Bitboard takeable = enemy | (ep ? set_mask[ep] : 0);
  if (!(pawns & kSeventhRank<W>)) return AddAllPawnCaptures<W, false>(p, list, pawns, takeable);
  Bitboard pushes = ShiftForward<W>(pawns & kSeventhRank<W>) & empty;
  while (pushes) {
    int to = TakeNextSquare<W>(pushes);
    *list++ = MakeMoveWord(to - kForward, to, kPawn, 0, kQueen);
  }
  return AddAllPawnCaptures<W, true>(p, list, pawns, takeable);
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
  list = AddTargetWords<W, TargetWordsOf{false, true}>(
      p->board, list, PawnWordBase(-2 * kForward),
      ShiftForward<W>(single & kDoublePushRank<W>) & empty);
  // The promotion rank comes first in either side's scan order.
  Bitboard targets = single & kPromotionRank<W>;
  while (targets) {
    int to = TakeNextSquare<W>(targets);
    list = AddUnderPromotions<W>(list, to - kForward, to, 0);
  }
  list = AddTargetWords<W, TargetWordsOf{false, true}>(p->board, list, PawnWordBase(-kForward),
                                                       single & ~kPromotionRank<W>);

  if (pawns & kSeventhRank<W>) {
    const Bitboard last_rank_men = OccupiedOf<!W>(p) & kPromotionRank<W>;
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
