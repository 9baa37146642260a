// Positions of a table's material for the index function tests and the index
// speed tool: the men of each group, a legality test (distinct squares, kings
// apart, pawns on ranks 2 to 7, the side not to move not in check) and random
// legal positions.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "tablebases/catalogue.h"
#include "tablebases/index/table_material.h"

namespace tbpositions {

constexpr int kKingKind = 6;  // beside PlacementKind Pawn..Queen

struct Man {
  int group;  // 0 the first-named group, 1 the second
  int kind;   // Pawn..Queen, or kKingKind
  int slot;   // its slot in the group's PieceSquareList
};

// The table's men: both kings first, then each group's men by kind.
inline std::vector<Man> MenOf(int table) {
  TableMaterial m = MaterialOf(table);
  std::vector<Man> men = {{0, kKingKind, kKingSlot}, {1, kKingKind, kKingSlot}};
  for (int g = 0; g < 2; ++g)
    for (int kind = Pawn; kind <= Queen; ++kind)
      for (int i = 0; i < m.group[g].men[kind]; ++i)
        men.push_back({g, kind, (kind - Pawn) * 3 + i});
  return men;
}

struct Position {
  PieceSquareList list[2];
  int& at(const Man& m) { return list[m.group].square[m.slot]; }
  int at(const Man& m) const { return list[m.group].square[m.slot]; }
};

inline int Distance(int a, int b) {
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  df = df < 0 ? -df : df;
  dr = dr < 0 ? -dr : dr;
  return df > dr ? df : dr;
}

// Whether a man of the kind on from attacks target; occupied is a 64-bit set
// of the squares holding men; up: a pawn moving towards rank 8.
inline bool Attacks(int kind, int from, int target, uint64_t occupied, bool up) {
  int df = (target & 7) - (from & 7), dr = (target >> 3) - (from >> 3);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  switch (kind) {
    case Pawn:
      return adf == 1 && dr == (up ? 1 : -1);
    case Knight:
      return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case kKingKind:
      return adf <= 1 && adr <= 1 && (adf | adr) != 0;
    default:
      break;
  }
  bool straight = df == 0 || dr == 0, diagonal = adf == adr;
  if (from == target) return false;
  if (!((kind == Rook && straight) || (kind == Bishop && diagonal) ||
        (kind == Queen && (straight || diagonal))))
    return false;
  int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
  for (int s = from + step; s != target; s += step)
    if (occupied >> s & 1) return false;
  return true;
}

// A legal position with the side's group to move (flip 1: the first group
// is Black, its pawns move towards rank 1).
inline bool Legal(const Position& p, const std::vector<Man>& men, int side, int flip = 0) {
  uint64_t occupied = 0;
  for (const Man& m : men) {
    int s = p.at(m);
    if (s < 0 || s > 63 || (occupied >> s & 1)) return false;
    if (m.kind == Pawn && (s < 8 || s >= 56)) return false;
    occupied |= uint64_t{1} << s;
  }
  int king = p.list[1 - side].square[kKingSlot];
  if (Distance(king, p.list[side].square[kKingSlot]) <= 1) return false;
  for (const Man& m : men) {
    if (m.group != side || m.kind == kKingKind) continue;
    bool up = (m.group == 0) == (flip == 0);
    if (Attacks(m.kind, p.at(m), king, occupied, up)) return false;
  }
  return true;
}

inline Position EmptyPosition() {
  Position p;
  for (PieceSquareList& l : p.list)
    for (int& s : l.square) s = -1000;  // unused slots hold rubbish
  return p;
}

// A random legal position with the side to move.
template <typename Rng>
Position RandomLegal(Rng& rng, const std::vector<Man>& men, int side, int flip = 0) {
  std::uniform_int_distribution<int> square(0, 63);
  for (;;) {
    Position p = EmptyPosition();
    for (const Man& m : men) p.at(m) = square(rng);
    if (Legal(p, men, side, flip)) return p;
  }
}

}  // namespace tbpositions
