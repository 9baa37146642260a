// The one index scheme behind every member, specialised at compile time for a
// table and a side to move: the material fixes which slots are read, which
// men are placed and which are plain, the base array, the digit order and the
// radices, so each instantiation is straight-line code with no loop over men
// and no run-time choice of kinds.
//
// Scheme: normalise the squares by a symmetry of the board (decided by the
// mover's king), number the king pair, number the mover's men through the
// placement tables (placed men), number the other side's men by their squares
// less the earlier men below them (plain men), and join the numbers as the
// digits of a mixed-radix number, the placed part first.
//
// Only the translation units of the table groups include this header.
#pragma once

#include <cstdint>
#include <utility>

#include "tablebases/index/index.h"
#include "tablebases/index/table_material.h"
#include "tablebases/placement.h"

namespace index_scheme {

#define OSTRAK_INLINE inline __attribute__((always_inline))

// f(std::integral_constant<int, i>{}) for i = 0 .. count - 1, unrolled.
template <int count, typename F>
OSTRAK_INLINE void Unroll(F&& f) {
  [&]<int... i>(std::integer_sequence<int, i...>) {
    (f(std::integral_constant<int, i>{}), ...);
  }
  (std::make_integer_sequence<int, count>{});
}

constexpr int FirstSlot(int kind) {
  return (kind - Pawn) * 3;
}

// Symmetries of the board, as square maps.
constexpr int QuadrantMask(int s) {
  return ((s >> 2) & 1) * 7 | ((s >> 5) & 1) * 56;
}
constexpr bool LowerTriangle(int s) {
  return SquareFile(s) <= 3 && SquareRank(s) <= SquareFile(s);
}
constexpr bool OffDiagonal(int s) {
  return SquareFile(s) != SquareRank(s);
}
constexpr bool OnOrBelowDiagonal(int s) {
  return SquareFile(s) >= SquareRank(s);
}
constexpr int TransposedSquare(int s) {
  return (s & 7) << 3 | s >> 3;
}

// The slots a group's material uses, its men first and the king last.
struct SlotList {
  int size;
  int slot[16];
};
constexpr SlotList UsedSlots(const GroupMen& g) {
  SlotList list{};
  for (int kind = Pawn; kind <= Queen; ++kind)
    for (int i = 0; i < g.men[kind]; ++i) list.slot[list.size++] = FirstSlot(kind) + i;
  list.slot[list.size++] = kKingSlot;
  return list;
}

// Squares of the men in one frame: [0] the mover's slots, [1] the other
// side's. Only the used slots are set.
struct Men {
  int square[2][16];
};

enum : int { kMover = 0, kOther = 1 };

// A man's square among the men of one frame.
struct ManRef {
  int group;
  int slot;
};
struct ManList {
  int size;
  ManRef man[16];
};

// The number of the squares of list below s: a sum of comparisons.
template <const ManList& list>
OSTRAK_INLINE uint32_t CountBelow(const Men& men, int s) {
  uint32_t below = 0;
  Unroll<list.size>([&](auto i) {
    constexpr ManRef m = list.man[i];
    below += (uint32_t)(men.square[m.group][m.slot] < s);
  });
  return below;
}

// Two or three numbers of like men in increasing order, by compare and swap.
OSTRAK_INLINE void Order(uint32_t& a, uint32_t& b) {
  uint32_t low = a < b ? a : b, high = a < b ? b : a;
  a = low;
  b = high;
}
OSTRAK_INLINE uint64_t JoinLike(uint32_t a, uint32_t b) {
  Order(a, b);
  return a + (uint64_t)b * (b - 1) / 2;
}
OSTRAK_INLINE uint64_t JoinLike(uint32_t a, uint32_t b, uint32_t c) {
  Order(a, b);
  Order(b, c);
  Order(a, b);
  return a + (uint64_t)b * (b - 1) / 2 + (uint64_t)c * (c - 1) * (c - 2) / 6;
}

// ---------------------------------------------------------------------------
// Placed men: numbered by FreeSquareOrdinal around the other king k, less one
// when the mover's king K stands below on a square the kind allows.

template <int kind, int count>
OSTRAK_INLINE uint64_t PlacedDigit(const int* squares, int K, int k, uint32_t& invalid) {
  const uint8_t* ordinal = FreeSquareOrdinal[kind][k];
  const uint32_t taken = ordinal[K] != kNoOrdinal;
  auto number = [&](int s) -> uint32_t {
    uint32_t o = ordinal[s];
    invalid |= o == kNoOrdinal;
    return o - (taken & (uint32_t)(K < s));
  };
  constexpr int slot = FirstSlot(kind);
  if constexpr (count == 1) {
    return number(squares[slot]);
  } else if constexpr (count == 2) {
    return JoinLike(number(squares[slot]), number(squares[slot + 1]));
  } else {
    static_assert(count == 3);
    return JoinLike(number(squares[slot]), number(squares[slot + 1]), number(squares[slot + 2]));
  }
}

template <int kind>
OSTRAK_INLINE uint32_t PlacedRadix(int K, int k) {
  return FreeSquareCount[kind][k] - (FreeSquareOrdinal[kind][k][K] != kNoOrdinal);
}

// The base array of the mover's placed kinds, at king pair kp.
template <int variant, const KindList& kinds>
OSTRAK_INLINE uint64_t PlacedBase(int kp) {
  if constexpr (kinds.size == 1) {
    return SinglePlacementBase[variant][kinds.kind[0]][kp];
  } else if constexpr (kinds.size == 2) {
    return PairPlacementBase[variant][PairSlot(kinds.kind[0], kinds.kind[1])][kp];
  } else {
    static_assert(kinds.size == 3);
    return TriplePlacementBase[variant][TripleSlot(kinds.kind[0], kinds.kind[1], kinds.kind[2])]
                              [kp];
  }
}

// The mixed-radix value of the placed men: the like group (if any) first,
// then the singles by decreasing kind.
template <const DigitList& digits>
OSTRAK_INLINE uint64_t PlacedValue(const int* squares, int K, int k, uint32_t& invalid) {
  uint64_t value = 0;
  Unroll<digits.size>([&](auto i) {
    constexpr KindDigit d = digits.digit[i];
    if constexpr (i == 0) {
      value = PlacedDigit<d.kind, d.count>(squares, K, k, invalid);
    } else {
      static_assert(d.count == 1, "only the first digit is a like group");
      value = value * PlacedRadix<d.kind>(K, k) + PlacedDigit<d.kind, 1>(squares, K, k, invalid);
    }
  });
  return value;
}

// ---------------------------------------------------------------------------
// Plain pieces of the other side: square less the earlier men below it.

// The earlier men of the other side's pieces of one kind.
constexpr ManList PlainPieceEarlierMen(PlainOrder order, const GroupMen& mover,
                                       const GroupMen& other, int kind) {
  ManList list{};
  list.man[list.size++] = {kMover, kKingSlot};
  list.man[list.size++] = {kOther, kKingSlot};
  SlotList moved = UsedSlots(mover);
  for (int i = 0; i + 1 < moved.size; ++i) list.man[list.size++] = {kMover, moved.slot[i]};
  for (int i = 0; i < other.pawns; ++i) list.man[list.size++] = {kOther, FirstSlot(Pawn) + i};
  for (int before = Knight; before <= Queen; ++before)
    if (other.men[before] > 0 && PlainPieceEarlier(order, other, before, kind))
      for (int i = 0; i < other.men[before]; ++i)
        list.man[list.size++] = {kOther, FirstSlot(before) + i};
  return list;
}

template <PlainOrder order, const GroupMen& mover, const GroupMen& other, int kind>
struct PlainPiece {
  static constexpr ManList earlier = PlainPieceEarlierMen(order, mover, other, kind);
  static constexpr int count = other.men[kind];
  static constexpr uint64_t radix = Choose(64 - earlier.size, count);

  static OSTRAK_INLINE uint64_t Digit(const Men& men) {
    const int* squares = men.square[kOther] + FirstSlot(kind);
    auto number = [&](int s) -> uint32_t { return s - CountBelow<earlier>(men, s); };
    if constexpr (count == 1) {
      return number(squares[0]);
    } else if constexpr (count == 2) {
      return JoinLike(number(squares[0]), number(squares[1]));
    } else {
      return JoinLike(number(squares[0]), number(squares[1]), number(squares[2]));
    }
  }
};

// index x radix + digit for each plain piece digit, in the table's order.
template <PlainOrder order, const GroupMen& mover, const GroupMen& other, const DigitList& digits>
OSTRAK_INLINE uint64_t AppendPlainPieces(uint64_t index, const Men& men) {
  Unroll<digits.size>([&](auto i) {
    using Piece = PlainPiece<order, mover, other, digits.digit[i].kind>;
    index = index * Piece::radix + Piece::Digit(men);
  });
  return index;
}

// ---------------------------------------------------------------------------
// Tables with pawns: the extension points of the scheme. Until they are
// filled in, every member of a table with pawns refuses its positions. M is
// the Member record below.

constexpr bool kPawnSchemeBuilt = false;

// The board frame into board (every square XOR FileMirrorMask of the mover's
// king XOR SideFlipMask of the flip flag) and the frame of the king pair and
// the placed men into frame (the board frame, or it XOR 56 where the mover's
// pawns would move towards rank 1).
template <typename M>
OSTRAK_INLINE void NormalisePawnFrames(Men& board, Men& frame, int flip) {}

// Main term of a bare-king mover against pawns: the other side's pawns
// placed as FreePawn around their own king.
template <typename M>
OSTRAK_INLINE uint64_t FreePawnMain(const Men& frame, int kp, uint32_t& invalid) {
  return 0;
}

// index x radix + digit for the other side's plain pawns.
template <typename M>
OSTRAK_INLINE uint64_t AppendPlainPawns(uint64_t index, const Men& board) {
  return index;
}

// The index of an en passant position, behind the member's ordinary ones.
template <typename M>
OSTRAK_INLINE uint64_t EnPassantIndex(const Men& board, int en_passant, int flip) {
  return kIndexRefused;
}

// ---------------------------------------------------------------------------

// Reads the used slots of both lists into men (squares kept to 0..63).
template <const SlotList& mover_slots, const SlotList& other_slots>
OSTRAK_INLINE void ReadMen(const PieceSquareList& mover, const PieceSquareList& other, Men& men) {
  Unroll<mover_slots.size>([&](auto i) {
    constexpr int slot = mover_slots.slot[i];
    men.square[kMover][slot] = mover.square[slot] & 63;
  });
  Unroll<other_slots.size>([&](auto i) {
    constexpr int slot = other_slots.slot[i];
    men.square[kOther][slot] = other.square[slot] & 63;
  });
}

// Applies f to every used square of men.
template <const SlotList& mover_slots, const SlotList& other_slots, typename F>
OSTRAK_INLINE void MapMen(Men& men, F&& f) {
  Unroll<mover_slots.size>([&](auto i) {
    constexpr int slot = mover_slots.slot[i];
    men.square[kMover][slot] = f(men.square[kMover][slot]);
  });
  Unroll<other_slots.size>([&](auto i) {
    constexpr int slot = other_slots.slot[i];
    men.square[kOther][slot] = f(men.square[kOther][slot]);
  });
}

// Everything the scheme needs of one member, fixed at compile time.
template <int table, int side>
struct Member {
  static constexpr TableMaterial material = MaterialOf(table);
  static constexpr GroupMen mover = material.group[side];
  static constexpr GroupMen other = material.group[1 - side];
  static constexpr SlotList mover_slots = UsedSlots(mover);
  static constexpr SlotList other_slots = UsedSlots(other);
  static constexpr DigitList placed_digits = PlacedDigits(mover);
  static constexpr KindList placed_kinds = PlacedKinds(mover);
  static constexpr DigitList plain_pieces = PlainPieceDigits(material.order, other);
  static constexpr int variant = material.pawns ? kWithPawns : kWithoutPawns;
};

template <int table, int side>
inline uint64_t Index(const PieceSquareList& first, const PieceSquareList& second, int en_passant,
                      int flip) {
  using M = Member<table, side>;
  if constexpr (M::material.symmetric && side == 1) {
    // One file serves both sides to move: number the position from the
    // mover's side, as if its group were the first.
    return Index<table, 0>(second, first, en_passant, flip ^ 1);
  } else if constexpr (M::material.pawns && !kPawnSchemeBuilt) {
    return kIndexRefused;
  } else {
    const PieceSquareList& mover_list = side == 0 ? first : second;
    const PieceSquareList& other_list = side == 0 ? second : first;
    Men board;
    ReadMen<M::mover_slots, M::other_slots>(mover_list, other_list, board);

    // The frame of the king pair and the placed men. Without pawns it is the
    // board normalised so that the mover's king lies in the triangle a1-d1-d4
    // and, with that king on the diagonal, the other king on or below it.
    Men pawn_frame;
    const Men& frame = M::material.pawns ? pawn_frame : board;
    if constexpr (M::material.pawns) {
      NormalisePawnFrames<M>(board, pawn_frame, flip);
    } else {
      const int q = QuadrantMask(board.square[kMover][kKingSlot]);
      MapMen<M::mover_slots, M::other_slots>(board, [q](int s) { return s ^ q; });
      const int K = board.square[kMover][kKingSlot], k = board.square[kOther][kKingSlot];
      if (!(LowerTriangle(K) && (OffDiagonal(K) || OnOrBelowDiagonal(k))))
        MapMen<M::mover_slots, M::other_slots>(board, [](int s) { return TransposedSquare(s); });
    }

    // One guard for every member: kings that cannot stand so never reach a
    // base array, and a placed man where its kind may not stand (ordinal 255)
    // marks the position invalid.
    const int K = frame.square[kMover][kKingSlot], k = frame.square[kOther][kKingSlot];
    const int kp = (M::material.pawns ? PawnKingPairIndex : PawnlessKingPairIndex)[K][k];
    if (kp == kNoKingPair) return kIndexRefused;

    if constexpr (M::mover.pawns > 0 && M::other.pawns > 0) {
      if (en_passant != kNoEnPassant) return EnPassantIndex<M>(board, en_passant, flip);
    }

    uint32_t invalid = 0;
    uint64_t index;
    if constexpr (M::mover.total > 0) {
      index = PlacedBase<M::variant, M::placed_kinds>(kp) +
              PlacedValue<M::placed_digits>(frame.square[kMover], K, k, invalid);
    } else if constexpr (M::other.pawns > 0) {
      index = FreePawnMain<M>(frame, kp, invalid);
    } else {
      index = kp;
    }
    // Plain pawns exist where the mover has men (else they were placed).
    constexpr bool plain_pawns = M::other.pawns > 0 && M::mover.total > 0;
    if constexpr (plain_pawns && M::material.order == kAscendingOrder)
      index = AppendPlainPawns<M>(index, board);
    index = AppendPlainPieces<M::material.order, M::mover, M::other, M::plain_pieces>(index, board);
    if constexpr (plain_pawns && M::material.order != kAscendingOrder)
      index = AppendPlainPawns<M>(index, board);
    return invalid ? kIndexRefused : index;
  }
}

#undef OSTRAK_INLINE

}  // namespace index_scheme

template <int n>
uint64_t TableIndex<n>::IndexFirstSideToMove(const PieceSquareList& first,
                                             const PieceSquareList& second, int en_passant,
                                             int flip) {
  return index_scheme::Index<n, 0>(first, second, en_passant, flip);
}

template <int n>
uint64_t TableIndex<n>::IndexSecondSideToMove(const PieceSquareList& first,
                                              const PieceSquareList& second, int en_passant,
                                              int flip) {
  return index_scheme::Index<n, 1>(first, second, en_passant, flip);
}
