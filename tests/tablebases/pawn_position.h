// Positions of tables with pawns for the index tests: the men of both
// groups, legality, en passant squares and the board symmetries.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "tablebases/catalogue.h"

namespace pawn_test {

constexpr int kKinds = 6;  // 1 pawn .. 5 queen, 0 unused

inline int TableNumber(const char* name) {
  for (int n = 1; n < kCatalogueSize; ++n)
    if (std::strcmp(kTableNames[n], name) == 0) return n;
  return 0;
}

// Men per group of a table ("kbnpkr": first group bishop, knight, pawn).
struct TableMen {
  int men[2][kKinds];
  int Total(int group) const {
    return men[group][1] + men[group][2] + men[group][3] + men[group][4] + men[group][5];
  }
};

inline TableMen MenOf(int table) {
  TableMen t{};
  int group = -1;
  for (const char* c = kTableNames[table]; *c; ++c) {
    const char* kinds = " pnbrq";
    if (*c == 'k') {
      ++group;
    } else {
      ++t.men[group][std::strchr(kinds, *c) - kinds];
    }
  }
  return t;
}

// A position: group 0 is the table's first group. Squares as the board
// shows them when the first group is White (flip 0); ep is the en passant
// square or kNoEnPassant.
struct Position {
  PieceSquareList list[2];
  int ep = kNoEnPassant;
  int flip = 0;
};

inline int ParseSquare(const char* s) {
  return (s[0] - 'a') + 8 * (s[1] - '1');
}

// "Kb1 Pe5 Nc3": the king and men of one group.
inline PieceSquareList ParseGroup(const char* text) {
  PieceSquareList l{};
  int next[kKinds] = {0, kPawnSlot, kKnightSlot, kBishopSlot, kRookSlot, kQueenSlot};
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    const char* kinds = " PNBRQK";
    int kind = int(std::strchr(kinds, p[0]) - kinds);
    int square = ParseSquare(p + 1);
    if (kind == 6) {
      l.square[kKingSlot] = square;
    } else {
      l.square[next[kind]++] = square;
    }
    p += 3;
  }
  return l;
}

// Squares of the men of one kind of a group.
inline int SlotOf(int kind) {
  return (kind - 1) * 3;
}

// Every square of the position, en passant square included, XOR mask.
inline Position Transformed(const Position& p, const TableMen& t, int mask) {
  Position q = p;
  for (int g = 0; g < 2; ++g) {
    q.list[g].square[kKingSlot] ^= mask;
    for (int kind = 1; kind < kKinds; ++kind)
      for (int i = 0; i < t.men[g][kind]; ++i) q.list[g].square[SlotOf(kind) + i] ^= mask;
  }
  if (p.ep != kNoEnPassant) q.ep ^= mask;
  return q;
}

// The board as the position shows it: for each square the group (0, 1) and
// kind (1..5, 6 king) standing there, or -1.
struct Board {
  int group[64];
  int kind[64];
};

inline Board BoardOf(const Position& p, const TableMen& t) {
  Board b;
  for (int s = 0; s < 64; ++s) b.group[s] = -1, b.kind[s] = 0;
  for (int g = 0; g < 2; ++g) {
    b.group[p.list[g].square[kKingSlot]] = g, b.kind[p.list[g].square[kKingSlot]] = 6;
    for (int kind = 1; kind < kKinds; ++kind)
      for (int i = 0; i < t.men[g][kind]; ++i) {
        int s = p.list[g].square[SlotOf(kind) + i];
        b.group[s] = g, b.kind[s] = kind;
      }
  }
  return b;
}

// Whether a man of group g (pawns of group 0 move towards rank 8 when
// white_up) attacks square target.
inline bool Attacks(const Board& b, int g, int target, bool group0_up) {
  int tf = target & 7, tr = target >> 3;
  for (int s = 0; s < 64; ++s) {
    if (b.group[s] != g) continue;
    int f = s & 7, r = s >> 3, df = tf - f, dr = tr - r;
    int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    switch (b.kind[s]) {
      case 1: {
        int forward = (g == 0) == group0_up ? 1 : -1;
        if (dr == forward && adf == 1) return true;
        break;
      }
      case 2:
        if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) return true;
        break;
      case 6:
        if (adf <= 1 && adr <= 1 && (adf | adr)) return true;
        break;
      default: {
        bool diagonal = adf == adr && adf != 0, straight = (adf == 0) != (adr == 0);
        bool fits = b.kind[s] == 3 ? diagonal : b.kind[s] == 4 ? straight : diagonal || straight;
        if (!fits) break;
        int sf = df > 0 ? 1 : df < 0 ? -1 : 0, sr = dr > 0 ? 1 : dr < 0 ? -1 : 0;
        int x = f + sf, y = r + sr;
        bool blocked = false;
        while (x != tf || y != tr) {
          if (b.group[y * 8 + x] >= 0) blocked = true;
          x += sf, y += sr;
        }
        if (!blocked) return true;
      }
    }
  }
  return false;
}

// Whether the position may occur with group mover to move: every man on a
// square of its own, pawns on ranks 2 to 7, the kings apart, the side not to
// move not in check; with an en passant square, the pawn that just made its
// double step in front of it, the square and the pawn's origin empty, and a
// pawn of the mover beside it.
inline bool Legal(const Position& p, const TableMen& t, int mover) {
  int seen = 0;
  uint64_t used = 0;
  for (int g = 0; g < 2; ++g) {
    used |= uint64_t(1) << p.list[g].square[kKingSlot], ++seen;
    for (int kind = 1; kind < kKinds; ++kind)
      for (int i = 0; i < t.men[g][kind]; ++i) {
        int s = p.list[g].square[SlotOf(kind) + i];
        if (s < 0 || s > 63) return false;
        if (kind == 1 && (s < 8 || s > 55)) return false;
        used |= uint64_t(1) << s, ++seen;
      }
  }
  if (__builtin_popcountll(used) != seen) return false;
  // Board as seen with the first group's pawns moving up.
  const bool up = p.flip == 0;
  Board b = BoardOf(p, t);
  const int other = 1 - mover;
  if (Attacks(b, mover, p.list[other].square[kKingSlot], up)) return false;
  if (p.ep != kNoEnPassant) {
    const bool mover_up = (mover == 0) == up;
    const int e = p.ep, d = mover_up ? e - 8 : e + 8, o = mover_up ? e + 8 : e - 8;
    if ((e >> 3) != (mover_up ? 5 : 2)) return false;
    if (b.group[d] != other || b.kind[d] != 1 || b.group[e] >= 0 || b.group[o] >= 0) return false;
    bool left = (d & 7) != 0 && b.group[d - 1] == mover && b.kind[d - 1] == 1;
    bool right = (d & 7) != 7 && b.group[d + 1] == mover && b.kind[d + 1] == 1;
    if (!left && !right) return false;
  }
  return true;
}

}  // namespace pawn_test
