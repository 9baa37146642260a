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
#include "tablebases/index/index_count.h"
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
  static constexpr int table_number = table;
  static constexpr int member = side;
  // The mover's pieces alone: the placed men of an en passant position.
  static constexpr GroupMen mover_pieces = [] {
    GroupMen g = mover;
    g.total -= g.pawns;
    g.men[Pawn] = g.pawns = 0;
    return g;
  }();
  static constexpr DigitList piece_digits = PlacedDigits(mover_pieces);
  static constexpr KindList piece_kinds = PlacedKinds(mover_pieces);
};

// ---------------------------------------------------------------------------
// Tables with pawns. The board frame mirrors the files so that the mover's
// king stands on files a-d and turns the board when the first group is Black,
// so that the first group's pawns move towards rank 8. The king pair and the
// placed men use the mover frame: the board frame, turned once more in member
// 1 of a table whose second group has a pawn or only its king, so that the
// mover's pawns (or, with a bare king, the other side's) move the right way.
// The plain men and every en passant position use the board frame.

// The C squares in increasing order, by compare and swap.
template <int C>
OSTRAK_INLINE void SortSquares(int* s) {
  auto order = [](int& a, int& b) {
    int low = a < b ? a : b, high = a < b ? b : a;
    a = low;
    b = high;
  };
  if constexpr (C >= 2) order(s[0], s[1]);
  if constexpr (C == 3) order(s[1], s[2]), order(s[0], s[1]);
}

// How many of the C squares of set lie below t, and whether one of them is t.
template <int C>
OSTRAK_INLINE uint32_t Below(const int* set, int t) {
  uint32_t below = 0;
  Unroll<C>([&](auto i) { below += (uint32_t)(set[i] < t); });
  return below;
}
template <int C>
OSTRAK_INLINE bool Holds(const int* set, int t) {
  bool found = false;
  Unroll<C>([&](auto i) { found |= set[i] == t; });
  return found;
}

// The combinatorial number of the numbers of C like men.
template <int C>
OSTRAK_INLINE uint64_t JoinNumbers(const uint32_t* q) {
  if constexpr (C == 1) {
    return q[0];
  } else if constexpr (C == 2) {
    return JoinLike(q[0], q[1]);
  } else {
    return JoinLike(q[0], q[1], q[2]);
  }
}

// Returns the board frame's mask (FileMirrorMask of the mover's king XOR
// SideFlipMask of the flip flag).
template <typename M>
OSTRAK_INLINE int NormalisePawnFrames(Men& board, Men& frame, int flip) {
  const int x = (board.square[kMover][kKingSlot] & 4 ? 7 : 0) ^ (flip ? 56 : 0);
  MapMen<M::mover_slots, M::other_slots>(board, [x](int s) { return s ^ x; });
  frame = board;
  if constexpr (M::member == 1 && (M::mover.pawns > 0 || M::mover.total == 0))
    MapMen<M::mover_slots, M::other_slots>(frame, [](int s) { return s ^ 56; });
  return x;
}

// Main term of a bare-king mover against pawns: the other side's pawns
// placed as FreePawn around their own king, less the bare king below them.
template <typename M>
OSTRAK_INLINE uint64_t FreePawnMain(const Men& frame, int kp, uint32_t& invalid) {
  constexpr int count = M::other.pawns;
  const int K = frame.square[kMover][kKingSlot], k = frame.square[kOther][kKingSlot];
  const uint8_t* ordinal = FreeSquareOrdinal[FreePawn][k];
  const uint32_t taken = ordinal[K] != kNoOrdinal;
  const int* squares = frame.square[kOther] + FirstSlot(Pawn);
  uint32_t q[3];
  Unroll<count>([&](auto i) {
    uint32_t o = ordinal[squares[i]];
    invalid |= o == kNoOrdinal;
    q[i] = o - (taken & (uint32_t)(K < squares[i]));
  });
  uint64_t base;
  if constexpr (count == 1) {
    base = SinglePlacementBase[kWithPawns][FreePawn][kp];
  } else if constexpr (count == 2) {
    base = PairPlacementBase[kWithPawns][PairSlot(FreePawn, FreePawn)][kp];
  } else {
    base = TriplePlacementBase[kWithPawns][TripleSlot(FreePawn, FreePawn, FreePawn)][kp];
  }
  return base + JoinNumbers<count>(q);
}

// index x radix + digit for the other side's plain pawns: square - 8 less
// the mover's pawns below (kings and pieces do not count).
template <typename M>
OSTRAK_INLINE uint64_t AppendPlainPawns(uint64_t index, const Men& board, uint32_t& invalid) {
  constexpr int count = M::other.pawns;
  const int* mover_pawns = board.square[kMover] + FirstSlot(Pawn);
  const int* squares = board.square[kOther] + FirstSlot(Pawn);
  uint32_t q[3];
  Unroll<count>([&](auto i) {
    const int t = squares[i];
    invalid |= (uint32_t)(t - 8) > 47;
    q[i] = t - 8 - Below<M::mover.pawns>(mover_pawns, t);
  });
  return index * Choose(48 - M::mover.pawns, count) + JoinNumbers<count>(q);
}

// index x radix + digit for the other side's pieces of one kind in an en
// passant position: the earlier men of the ordinary numbering and the en
// passant square and the double-stepped pawn's origin, which are empty.
template <typename M, int kind>
OSTRAK_INLINE uint64_t AppendEnPassantPiece(uint64_t index, const Men& board, int E, int O) {
  using Piece = PlainPiece<M::material.order, M::mover, M::other, kind>;
  constexpr int count = Piece::count;
  const int* squares = board.square[kOther] + FirstSlot(kind);
  uint32_t q[3];
  Unroll<count>([&](auto i) {
    const int t = squares[i];
    q[i] = t - CountBelow<Piece::earlier>(board, t) - (E < t) - (O < t);
  });
  return index * Choose(64 - Piece::earlier.size - 2, count) + JoinNumbers<count>(q);
}

template <typename M, size_t... i>
OSTRAK_INLINE uint64_t AppendEnPassantPieces(std::index_sequence<i...>, uint64_t index,
                                             [[maybe_unused]] const Men& board,
                                             [[maybe_unused]] int E, [[maybe_unused]] int O) {
  ((index = AppendEnPassantPiece<M, M::plain_pieces.digit[i].kind>(index, board, E, O)), ...);
  return index;
}

// The index of a position in which the mover may take en passant, behind the
// member's ordinary positions; all in the board frame. D is the pawn that has
// just made its double step from O over E, X the mover's pawn that takes it
// (the lower one when two can), and the capture code tells X's file and side.
// E is the en passant square in the board frame.
template <typename M>
OSTRAK_INLINE uint64_t EnPassantIndex(const Men& board, int E) {
  const int D = M::member == 0 ? E - 8 : E + 8, O = M::member == 0 ? E + 8 : E - 8;
  constexpr int mover_pawns = M::mover.pawns, other_pawns = M::other.pawns;
  int mp[3], op[3];
  Unroll<mover_pawns>([&](auto i) { mp[i] = board.square[kMover][FirstSlot(Pawn) + i]; });
  Unroll<other_pawns>([&](auto i) { op[i] = board.square[kOther][FirstSlot(Pawn) + i]; });
  SortSquares<mover_pawns>(mp);
  SortSquares<other_pawns>(op);
  if ((E >> 3) != (M::member == 0 ? 5 : 2) || !Holds<other_pawns>(op, D)) return kIndexRefused;
  const bool left = (D & 7) != 0 && Holds<mover_pawns>(mp, D - 1);
  const bool right = (D & 7) != 7 && Holds<mover_pawns>(mp, D + 1);
  if (!left && !right) return kIndexRefused;
  const int X = left ? D - 1 : D + 1;
  const int code = left ? (D & 7) + 6 : (D & 7);

  const int K = board.square[kMover][kKingSlot], k = board.square[kOther][kKingSlot];
  const int kp = PawnKingPairIndex[K][k];
  uint32_t invalid = 0;
  // The mover's pieces placed as in an ordinary position; the pawns do not
  // enter this part.
  uint64_t index = kp;
  if constexpr (M::mover_pieces.total > 0)
    index = PlacedBase<kWithPawns, M::piece_kinds>(kp) +
            PlacedValue<M::piece_digits>(board.square[kMover], K, k, invalid);

  // The other side's pawns but D, against D, E, O and the mover's pawns.
  constexpr int rest = other_pawns - 1;
  int others[2];
  if constexpr (rest == 1) others[0] = op[0] == D ? op[1] : op[0];
  if constexpr (rest == 2)
    others[0] = op[0] == D ? op[1] : op[0], others[1] = op[2] == D ? op[1] : op[2];
  auto append_pawns = [&](uint64_t value) {
    if constexpr (rest == 0) {
      return value;
    } else {
      uint32_t q[2];
      Unroll<rest>([&](auto i) {
        const int t = others[i];
        invalid |= (uint32_t)(t - 8) > 47;
        q[i] = t - 8 - Below<mover_pawns>(mp, t) - (D < t) - (E < t) - (O < t);
      });
      return value * Choose(45 - mover_pawns, rest) + JoinNumbers<rest>(q);
    }
  };
  constexpr auto pieces = std::make_index_sequence<M::plain_pieces.size>();
  if constexpr (M::material.order == kAscendingOrder) {
    index = AppendEnPassantPieces<M>(pieces, append_pawns(index), board, E, O);
  } else {
    index = append_pawns(AppendEnPassantPieces<M>(pieces, index, board, E, O));
  }

  // The mover's other pawns, against D, X, E and O only.
  constexpr int others_of_mover = mover_pawns - 1;
  if constexpr (others_of_mover > 0) {
    int rest_of_mover[2];
    if constexpr (others_of_mover == 1) rest_of_mover[0] = mp[0] == X ? mp[1] : mp[0];
    if constexpr (others_of_mover == 2)
      rest_of_mover[0] = mp[0] == X ? mp[1] : mp[0], rest_of_mover[1] = mp[2] == X ? mp[1] : mp[2];
    uint32_t q[2];
    Unroll<others_of_mover>([&](auto i) {
      const int t = rest_of_mover[i];
      invalid |= (uint32_t)(t - 8) > 47;
      q[i] = t - 8 - (D < t) - (X < t) - (E < t) - (O < t);
    });
    index = index * Choose(44, others_of_mover) + JoinNumbers<others_of_mover>(q);
  }
  constexpr uint64_t ordinary = index_count::SchemeCount<M::table_number, M::member>::Ordinary();
  return invalid ? kIndexRefused : ordinary + index * 14 + code;
}

template <int table, int side>
inline uint64_t Index(const PieceSquareList& first, const PieceSquareList& second, int en_passant,
                      int flip) {
  using M = Member<table, side>;
  if constexpr (M::material.symmetric && side == 1) {
    // One file serves both sides to move: number the position from the
    // mover's side, as if its group were the first.
    return Index<table, 0>(second, first, en_passant, flip ^ 1);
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
    int board_mask = 0;
    if constexpr (M::material.pawns) {
      board_mask = NormalisePawnFrames<M>(board, pawn_frame, flip);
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
      if (en_passant != kNoEnPassant) return EnPassantIndex<M>(board, en_passant ^ board_mask);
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
      index = AppendPlainPawns<M>(index, board, invalid);
    index = AppendPlainPieces<M::material.order, M::mover, M::other, M::plain_pieces>(index, board);
    if constexpr (plain_pawns && M::material.order != kAscendingOrder)
      index = AppendPlainPawns<M>(index, board, invalid);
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
