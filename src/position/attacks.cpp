// Attack tests and the static exchange value of a capture sequence on one
// square.
#include "core/records.h"
#include "position/init.h"
#include "position/position.h"
#include "position/sides.h"

template <int W>
int IsSquareAttackedBy(SearchBlock* block, int square) {
  return SquareAttackedBy<W>(&block->pos, square);
}
template int IsSquareAttackedBy<0>(SearchBlock* block, int square);
template int IsSquareAttackedBy<1>(SearchBlock* block, int square);

template <int W>
int KingAttackedAfterMoveOf(SearchBlock* block, Move move) {
  return KingAttackedAfterMove<W>(&block->pos, move);
}
template int KingAttackedAfterMoveOf<0>(SearchBlock* block, Move move);
template int KingAttackedAfterMoveOf<1>(SearchBlock* block, Move move);

Bitboard FindAttackersOfSquare(SearchBlock* block, int square) {
  const Position* p = &block->pos;
  return (pawn_attacks_down[square] & p->w_pawn) | (pawn_attacks_up[square] & p->b_pawn) |
         (knight_attacks[square] & (p->w_knight | p->b_knight)) |
         (AttacksBishop(p, square) & p->bishops_queens) |
         (AttacksRook(p, square) & p->rooks_queens) |
         (king_attacks[square] & (set_mask[p->white_king] | set_mask[p->black_king]));
}

namespace {

// The slider of either colour that stands right behind `square` as seen from
// `target`, on their common line; empty when there is none.
Bitboard XrayBehind(const Position* p, int target, int square) {
  switch (direction[target][square]) {
    case 1:
      return AttacksRank(p, square) & ray_east[square] & p->rooks_queens;
    case -1:
      return AttacksRank(p, square) & ray_west[square] & p->rooks_queens;
    case 8:
      return AttacksFile(p, square) & ray_north[square] & p->rooks_queens;
    case -8:
      return AttacksFile(p, square) & ray_south[square] & p->rooks_queens;
    case 7:
      return AttacksDiagRl45(p, square) & ray_north_west[square] & p->bishops_queens;
    case -7:
      return AttacksDiagRl45(p, square) & ray_south_east[square] & p->bishops_queens;
    case 9:
      return AttacksDiagRr45(p, square) & ray_north_east[square] & p->bishops_queens;
    case -9:
      return AttacksDiagRr45(p, square) & ray_south_west[square] & p->bishops_queens;
    default:
      return 0;
  }
}

// The cheapest attacker of side W among `attackers`, lowest square within a
// kind; 64 when the side has none.
template <int W>
inline int CheapestAttacker(Position* p, Bitboard attackers) {
  Bitboard set;
  if ((set = attackers & PawnsOf<W>(p))) return FindFirstSquare(set);
  if ((set = attackers & KnightsOf<W>(p))) return FindFirstSquare(set);
  if ((set = attackers & BishopsOf<W>(p))) return FindFirstSquare(set);
  if ((set = attackers & RooksOf<W>(p))) return FindFirstSquare(set);
  if ((set = attackers & QueensOf<W>(p))) return FindFirstSquare(set);
  if ((set = attackers & set_mask[KingOf<W>(p)])) return FindFirstSquare(set);
  return 64;
}

// The exchange values by board code + 7 (either colour; kings count a large
// value), so that the colour's sign needs no test.
struct ExchangeValueTable {
  int value[15];
};
constexpr ExchangeValueTable MakeExchangeValueTable() {
  ExchangeValueTable t{};
  for (int code = -7; code <= 7; code++)
    t.value[code + 7] = kExchangeValue[code < 0 ? -code : code];
  return t;
}
constexpr ExchangeValueTable kExchangeValueByCode = MakeExchangeValueTable();

inline int ExchangeValueOn(const Position* p, int square) {
  return kExchangeValueByCode.value[p->board[square] + 7];
}

}  // namespace

int EvaluateExchange(SearchBlock* block, int from, int to, int wtm) {
  Position* p = &block->pos;
  int swap[32];
  Bitboard attackers = FindAttackersOfSquare(block, to);
  swap[0] = ExchangeValueOn(p, to);
  int at_stake = ExchangeValueOn(p, from);
  attackers &= clear_mask[from];
  attackers |= XrayBehind(p, to, from);

  int n = 1;
  int side = !wtm;
  while (n < 32) {
    // The side's own attackers: when it has none the exchange ends here.
    const Bitboard own = attackers & (side ? p->w_occupied : p->b_occupied);
    if (!own) break;
    int square = side ? CheapestAttacker<1>(p, own) : CheapestAttacker<0>(p, own);
    swap[n] = at_stake - swap[n - 1];
    at_stake = ExchangeValueOn(p, square);
    attackers &= clear_mask[square];
    attackers |= XrayBehind(p, to, square);
    n++;
    side = !side;
  }
  for (int k = n - 1; k > 0; k--) {
    if (swap[k] > -swap[k - 1]) swap[k - 1] = -swap[k];
  }
  return swap[0];
}
