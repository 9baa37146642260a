// The men of each table as compile-time data, read off the catalogue's names:
// what the index scheme and the entry counts are built from.
#pragma once

#include "tablebases/catalogue.h"
#include "tablebases/placement.h"

// One group's men besides its king, by PlacementKind (Pawn to Queen; the
// FreePawn cell stays 0).
struct GroupMen {
  int men[kPlacementKinds];
  int total;   // all men besides the king
  int pawns;   // men[Pawn]
  int pieces;  // total - pawns
};

// How the other side's men are ordered as plain digits, and which of them are
// placed before which.
enum PlainOrder : int {
  kCommonOrder,      // pieces by decreasing kind, pawns last; singles placed before a like group
  kAscendingOrder,   // pawns first, then pieces by increasing kind
  kDescendingOrder,  // pieces by decreasing kind, placed in that order; pawns last
};

struct TableMaterial {
  GroupMen group[2];  // [0] the first-named group, [1] the second
  bool pawns;         // a pawn on either side
  bool symmetric;     // the catalogue's SymmetricMaterial flag
  PlainOrder order;
};

constexpr int PlacementKindOfLetter(char c) {
  return c == 'q' ? Queen : c == 'r' ? Rook : c == 'b' ? Bishop : c == 'n' ? Knight : Pawn;
}

constexpr TableMaterial MaterialOf(int table) {
  TableMaterial m{};
  const char* name = kTableNames[table];
  int g = 0;
  for (int i = 1; name[i] != 0; ++i) {
    if (name[i] == 'k') {
      g = 1;
      continue;
    }
    ++m.group[g].men[PlacementKindOfLetter(name[i])];
  }
  for (GroupMen& group : m.group) {
    for (int kind = Pawn; kind <= Queen; ++kind) group.total += group.men[kind];
    group.pawns = group.men[Pawn];
    group.pieces = group.total - group.pawns;
  }
  m.pawns = m.group[0].pawns + m.group[1].pawns > 0;
  m.symmetric = (TableFlags(table) & SymmetricMaterial) != 0;
  // Six-man tables with pawns: two against two count the plain men upwards,
  // three against one downwards; every other table uses the common order.
  m.order = table >= 201 && table <= 265   ? kAscendingOrder
            : table >= 346 && table <= 440 ? kDescendingOrder
                                           : kCommonOrder;
  return m;
}

// One digit of a group: the men of one kind, joined as one number.
struct KindDigit {
  int kind;
  int count;
};
struct DigitList {
  int size;
  KindDigit digit[kPlacementKinds];
};

// The digits of the placed men, most significant first: the like group (two
// or three men of one kind), then the single men by decreasing kind.
constexpr DigitList PlacedDigits(const GroupMen& g) {
  DigitList list{};
  for (int kind = Queen; kind >= Pawn; --kind)
    if (g.men[kind] >= 2) list.digit[list.size++] = {kind, g.men[kind]};
  for (int kind = Queen; kind >= Pawn; --kind)
    if (g.men[kind] == 1) list.digit[list.size++] = {kind, 1};
  return list;
}

// The placed men's kinds from the highest, one entry per man: the base array
// of the combination.
struct KindList {
  int size;
  int kind[3];
};
constexpr KindList PlacedKinds(const GroupMen& g) {
  KindList list{};
  for (int kind = Queen; kind >= Pawn; --kind)
    for (int i = 0; i < g.men[kind]; ++i) list.kind[list.size++] = kind;
  return list;
}

// The digits of the other group's pieces (plain men) in the order of the
// table's plain digits, most significant first.
constexpr DigitList PlainPieceDigits(PlainOrder order, const GroupMen& g) {
  DigitList list{};
  if (order == kAscendingOrder) {
    for (int kind = Knight; kind <= Queen; ++kind)
      if (g.men[kind] > 0) list.digit[list.size++] = {kind, g.men[kind]};
  } else {
    for (int kind = Queen; kind >= Knight; --kind)
      if (g.men[kind] > 0) list.digit[list.size++] = {kind, g.men[kind]};
  }
  return list;
}

// Whether the plain pieces of kind `before` count as earlier men of the plain
// pieces of kind `kind` (both kinds held by g).
constexpr bool PlainPieceEarlier(PlainOrder order, const GroupMen& g, int before, int kind) {
  if (before == kind) return false;
  switch (order) {
    case kAscendingOrder:
      return before < kind;
    case kDescendingOrder:
      return before > kind;
    default:
      // Singles are placed by decreasing kind, then the like group.
      if (g.men[kind] >= 2) return g.men[before] == 1;
      return g.men[before] == 1 && before > kind;
  }
}

// How many men come before the plain pieces of the kind: both kings, the
// mover's men, every pawn of the other group, and the earlier plain pieces.
constexpr int PlainPieceEarlierCount(PlainOrder order, const GroupMen& mover, const GroupMen& other,
                                     int kind) {
  int e = 2 + mover.total + other.pawns;
  for (int before = Knight; before <= Queen; ++before)
    if (other.men[before] > 0 && PlainPieceEarlier(order, other, before, kind))
      e += other.men[before];
  return e;
}

constexpr uint64_t Choose(uint64_t n, int m) {
  return m == 1 ? n : m == 2 ? n * (n - 1) / 2 : m == 3 ? n * (n - 1) * (n - 2) / 6 : 1;
}
