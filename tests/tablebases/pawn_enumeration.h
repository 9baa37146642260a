// Exhaustive walk over the positions of one side of a table with pawns with
// the kings on the last king pair: every legal placement of the other men,
// and every en passant square a double step could have left.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tablebases/pawn_position.h"

namespace pawn_test {

// Squares a man of group g (pawns of group 0 moving up) attacks, as a set.
inline uint64_t AttackSet(int kind, int g, int s, uint64_t occupied) {
  const int f = s & 7, r = s >> 3;
  uint64_t set = 0;
  auto add = [&](int x, int y) {
    if (x >= 0 && x < 8 && y >= 0 && y < 8) set |= uint64_t(1) << (y * 8 + x);
  };
  auto ray = [&](int dx, int dy) {
    for (int x = f + dx, y = r + dy; x >= 0 && x < 8 && y >= 0 && y < 8; x += dx, y += dy) {
      set |= uint64_t(1) << (y * 8 + x);
      if (occupied >> (y * 8 + x) & 1) break;
    }
  };
  switch (kind) {
    case 1:
      add(f - 1, g == 0 ? r + 1 : r - 1), add(f + 1, g == 0 ? r + 1 : r - 1);
      break;
    case 2:
      for (int dx : {-2, -1, 1, 2})
        for (int dy : {-2, -1, 1, 2})
          if (dx * dx != dy * dy) add(f + dx, r + dy);
      break;
    case 6:
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (dx || dy) add(f + dx, r + dy);
      break;
    default:
      if (kind != 4) ray(1, 1), ray(1, -1), ray(-1, 1), ray(-1, -1);
      if (kind != 3) ray(1, 0), ray(-1, 0), ray(0, 1), ray(0, -1);
  }
  return set;
}

// What one walk found: the indices, checked as they come.
struct WalkReport {
  uint64_t positions = 0;      // ordinary positions numbered
  uint64_t en_passant = 0;     // en passant positions numbered
  uint64_t largest = 0;        // largest index + 1
  uint64_t repeated = 0;       // indices met twice
  uint64_t outside = 0;        // indices outside their interval
  uint64_t first_outside = 0;  // the first of them
};

// A set of indices in [low, high), one bit each.
class IndexSet {
 public:
  IndexSet(uint64_t low, uint64_t high) : low_(low), bits_((high - low + 63) / 64), high_(high) {}
  // false when the index lies outside or was met before.
  bool Insert(uint64_t index, bool& outside) {
    outside = index < low_ || index >= high_;
    if (outside) return false;
    uint64_t i = index - low_;
    uint64_t& word = bits_[i / 64];
    const uint64_t bit = uint64_t(1) << (i % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  uint64_t low_;
  std::vector<uint64_t> bits_;
  uint64_t high_;
};

// Calls visit for every legal placement of the men other than the kings,
// the kings standing on king[0] (first group) and king[1], with the first
// group White and to move when mover is 0.
inline void PlaceMen(const TableMen& t, const int king[2], int mover,
                     const std::function<void(const Position&, uint64_t occupied)>& visit) {
  struct Man {
    int group, kind, slot;
    bool like_previous;
  };
  std::vector<Man> men;
  for (int g = 0; g < 2; ++g)
    for (int kind = 1; kind < kKinds; ++kind)
      for (int i = 0; i < t.men[g][kind]; ++i) men.push_back({g, kind, SlotOf(kind) + i, i > 0});
  Position p;
  p.list[0].square[kKingSlot] = king[0];
  p.list[1].square[kKingSlot] = king[1];
  const uint64_t kings = (uint64_t(1) << king[0]) | (uint64_t(1) << king[1]);
  const int other = 1 - mover;
  std::function<void(size_t, uint64_t)> place = [&](size_t i, uint64_t occupied) {
    if (i == men.size()) {
      // The side not to move may not stand in check.
      const int target = p.list[other].square[kKingSlot];
      for (const Man& m : men)
        if (m.group == mover &&
            (AttackSet(m.kind, m.group, p.list[m.group].square[m.slot], occupied) >> target & 1))
          return;
      visit(p, occupied);
      return;
    }
    const Man& m = men[i];
    const int first = m.like_previous ? p.list[m.group].square[m.slot - 1] + 1
                      : m.kind == 1   ? 8
                                      : 0;
    const int last = m.kind == 1 ? 55 : 63;
    for (int s = first; s <= last; ++s) {
      if (occupied >> s & 1) continue;
      p.list[m.group].square[m.slot] = s;
      place(i + 1, occupied | uint64_t(1) << s);
    }
  };
  place(0, kings);
}

}  // namespace pawn_test
