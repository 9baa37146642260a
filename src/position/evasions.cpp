// Check evasions: king steps to unattacked squares, and against a single
// checker captures of it and interpositions by men that are not pinned. Also
// the pin tests and the squares between two squares on a line.
#include "core/records.h"
#include "position/init.h"
#include "position/position.h"
#include "position/sides.h"

namespace {

// Picks the ray table for a step of d square numbers; null for 0 or any other value, meaning no
// common line.
const Bitboard* RayTable(int d) {
  switch (d) {
    case 1:
      return ray_east;
    case -1:
      return ray_west;
    case 8:
      return ray_north;
    case -8:
      return ray_south;
    case 7:
      return ray_north_west;
    case -7:
      return ray_south_east;
    case 9:
      return ray_north_east;
    case -9:
      return ray_south_west;
    default:
      return nullptr;
  }
}

// Pin test of the man on `square` against the king of side W along the line
// of |d| (1 rank, 8 file, 7 and 9 the diagonals).
template <int W>
inline bool PinnedAlong(Position* p, int square, int d) {
  Bitboard line, sliders;
  switch (d < 0 ? -d : d) {
    case 1:
      line = AttacksRank(p, square);
      sliders = p->rooks_queens;
      break;
    case 8:
      line = AttacksFile(p, square);
      sliders = p->rooks_queens;
      break;
    case 7:
      line = AttacksDiagRl45(p, square);
      sliders = p->bishops_queens;
      break;
    case 9:
      line = AttacksDiagRr45(p, square);
      sliders = p->bishops_queens;
      break;
    default:
      return false;
  }
  // The attack set ends at the first man each way, so king and slider can both be in it only on
  // opposite sides of the man, with nothing else between.
  return (line & set_mask[KingOf<W>(p)]) && (line & sliders & OccupiedOf<!W>(p));
}

template <int W>
inline bool Pinned(Position* p, int square) {
  return PinnedAlong<W>(p, square, direction[square][KingOf<W>(p)]);
}

// The pawn move e2-e4 packs to 12 + (28 << 6) + (1 << 12) = 5900. Piece and captured are unsigned
// kinds of three bits, not signed board codes.
inline Move MakeMoveWord(int from, int to, int piece, int captured, int promotion = 0) {
  return Move(from) | Move(to) << 6 | Move(piece) << 12 | Move(captured) << 15 |
         Move(promotion) << 18;
}

inline Move* AddAllPromotions(Move* list, int from, int to, int captured) {
  *list++ = MakeMoveWord(from, to, kPawn, captured, kQueen);
  *list++ = MakeMoveWord(from, to, kPawn, captured, kRook);
  *list++ = MakeMoveWord(from, to, kPawn, captured, kBishop);
  *list++ = MakeMoveWord(from, to, kPawn, captured, kKnight);
  return list;
}

// Moves of the unpinned men of one kind onto the squares of `targets`.
template <int W>
inline Move* AddBlockingMoves(Position* p, Move* list, Bitboard men, int piece, Bitboard targets) {
  while (men) {
    int from = TakeNextSquare<W>(men);
    // A pinned man can move only along its pin line, which meets the checking line at the king
    // alone, so it can neither block nor capture the checker.
    if (Pinned<W>(p, from)) continue;
    Bitboard reach;
    switch (piece) {
      case kKnight:
        reach = knight_attacks[from];
        break;
      case kBishop:
        reach = AttacksBishop(p, from);
        break;
      case kRook:
        reach = AttacksRook(p, from);
        break;
      default:
        reach = AttacksQueen(p, from);
        break;
    }
    reach &= targets;
    while (reach) {
      int to = TakeNextSquare<W>(reach);
      *list++ = MakeMoveWord(from, to, piece, EnemyKindOn<W>(p, to));
    }
  }
  return list;
}

// Without a check only king steps come out; with one checker the moves of the other men follow.
// The return value is the new end of the list.
template <int W>
Move* EvasionsFor(SearchBlock* block, int ply, Move* list) {
  Position* p = &block->pos;
  const int king = KingOf<W>(p);
  const Bitboard checkers = FindAttackersOfSquare(block, king) & OccupiedOf<!W>(p);
  const int count = CountBits(checkers);

  // The checking lines; the king may not step further along them.
  int d1 = 0, d2 = 0;
  int c1 = 64;
  if (checkers) {
    c1 = FindFirstSquare(checkers);
    // A pawn keeps 0, since it does not attack the square straight behind the king. A knight
    // shares no line with the king and gets 0 from the table.
    if (p->board[c1] != -kSign<W> * kPawn) d1 = direction[c1][king];
    if (count != 1) {
      int c2 = FindFirstSquare(checkers & clear_mask[c1]);
      if (c2 < 64 && p->board[c2] != -kSign<W> * kPawn) d2 = direction[c2][king];
    }
  }

  Bitboard steps = king_attacks[king] & ~OccupiedOf<W>(p);
  while (steps) {
    int to = TakeNextSquare<W>(steps);
    int d = direction[king][to];
    // The king still stands on the board and shields the square behind it, so the attack test
    // would pass a step straight away from a slider. Rook e8 against king e4 gives d1 = -8 and
    // drops e3; capturing the checker has the opposite sign.
    if (d == d1 || d == d2) continue;
    if (SquareAttackedBy<!W>(p, to)) continue;
    *list++ = MakeMoveWord(king, to, kKing, EnemyKindOn<W>(p, to));
  }
  // No move of another man can answer two checks at once.
  if (count != 1) return list;

  const Bitboard targets =
      FindSquaresBetween(d1, king, c1) | set_mask[c1] | set_mask[KingOf<!W>(p)];

  list = AddBlockingMoves<W>(p, list, KnightsOf<W>(p), kKnight, targets);
  list = AddBlockingMoves<W>(p, list, BishopsOf<W>(p), kBishop, targets);
  list = AddBlockingMoves<W>(p, list, RooksOf<W>(p), kRook, targets);
  list = AddBlockingMoves<W>(p, list, QueensOf<W>(p), kQueen, targets);

  const Bitboard pawns = PawnsOf<W>(p);
  const Bitboard empty = ~(p->w_occupied | p->b_occupied);
  constexpr int kForward = W ? 8 : -8;
  const Bitboard single = ShiftForward<W>(pawns) & empty;
  // Both squares must be empty, but only the landing square has to be a target, so single is not
  // cut down to the targets first.
  Bitboard moves = ShiftForward<W>(single & (W ? third_rank : sixth_rank)) & empty & targets;
  while (moves) {
    int to = TakeNextSquare<W>(moves);
    int from = to - 2 * kForward;
    if (!Pinned<W>(p, from)) *list++ = MakeMoveWord(from, to, kPawn, 0);
  }
  moves = single & targets;
  while (moves) {
    int to = TakeNextSquare<W>(moves);
    int from = to - kForward;
    if (Pinned<W>(p, from)) continue;
    if (set_mask[to] & kPromotionRank<W>) {
      list = AddAllPromotions(list, from, to, 0);
    } else {
      *list++ = MakeMoveWord(from, to, kPawn, 0);
    }
  }

  const int ep = block->ply_state[ply].enpassant;
  Bitboard takeable = (OccupiedOf<!W>(p) | (ep ? set_mask[ep] : 0)) & targets;
  // En passant also answers a check by the very pawn it removes, though its landing square is no
  // target then: with ep on d6 (43) that pawn stands on d5 (35).
  if (ep && (set_mask[W ? ep - 8 : ep + 8] & targets)) takeable |= set_mask[ep];
  for (int side = 0; side < 2; side++) {
    // Toward the a-file first (White +7, Black -9), then toward the h-file.
    const int step = W ? (side == 0 ? 7 : 9) : (side == 0 ? -9 : -7);
    Bitboard captures;
    if constexpr (W) {
      // a1 is the highest bit, so a step up the board shifts right; the file masks stop a pawn on
      // the edge from wrapping to the other side.
      captures = side == 0 ? (pawns & not_a_file) >> 7 : (pawns & not_h_file) >> 9;
    } else {
      captures = side == 0 ? (pawns & not_a_file) << 9 : (pawns & not_h_file) << 7;
    }
    captures &= takeable;
    while (captures) {
      int to = TakeNextSquare<W>(captures);
      int from = to - step;
      if (Pinned<W>(p, from)) continue;
      // An empty landing square means en passant.
      int captured = p->board[to] ? EnemyKindOn<W>(p, to) : kPawn;
      if (set_mask[to] & kPromotionRank<W>) {
        list = AddAllPromotions(list, from, to, captured);
      } else {
        *list++ = MakeMoveWord(from, to, kPawn, captured);
      }
    }
  }
  return list;
}

}  // namespace

// d is the step from b toward a, and both ends are left out. For a king on e1 (4), a rook on e8
// (60) and d = -8, the south ray of e8 runs from e7 to e1, that of e2 holds e1, and the XOR leaves
// e7 to e2.
Bitboard FindSquaresBetween(int d, int a, int b) {
  const Bitboard* ray = RayTable(d);
  if (!ray || b < 0 || b > 63) return 0;
  int start = a - d;
  if (start < 0 || start > 63) start = 64;
  return ray[b] ^ ray[start];
}

namespace {

// The men of side W that stand pinned to their king: each is the only man
// between the king and an enemy slider that moves along their common line.
template <int W>
Bitboard PinnedMenOf(Position* p) {
  const int king = KingOf<W>(p);
  const Bitboard snipers =
      ((diagonal_rays[king] & p->bishops_queens) | (straight_rays[king] & p->rooks_queens)) &
      OccupiedOf<!W>(p);
  if (!snipers) return 0;
  Bitboard pinned = 0;
  // Only a man first in line from the king can be pinned; Pinned then looks for the slider behind
  // it.
  Bitboard first_seen = AttacksQueen(p, king) & OccupiedOf<W>(p);
  while (first_seen) {
    const int square = TakeNextSquare<W>(first_seen);
    if (Pinned<W>(p, square)) pinned |= set_mask[square];
  }
  return pinned;
}

}  // namespace

Bitboard FindPinnedMen(SearchBlock* block, int side) {
  return side ? PinnedMenOf<1>(&block->pos) : PinnedMenOf<0>(&block->pos);
}

int IsPinnedAgainstKing(SearchBlock* block, int side, int square) {
  return side ? Pinned<1>(&block->pos, square) : Pinned<0>(&block->pos, square);
}

// Only the size of the passed step counts, as PinnedAlong drops its sign.
int IsPinnedAgainstWhiteKing(SearchBlock* block, int square, int direction) {
  return PinnedAlong<1>(&block->pos, square, direction);
}

int IsPinnedAgainstBlackKing(SearchBlock* block, int square, int direction) {
  return PinnedAlong<0>(&block->pos, square, direction);
}

Move* GenerateEvasionMoves(SearchBlock* block, int ply, int wtm, Move* list) {
  return wtm ? EvasionsFor<1>(block, ply, list) : EvasionsFor<0>(block, ply, list);
}
