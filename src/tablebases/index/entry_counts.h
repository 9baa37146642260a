// The entries each table side holds: the scheme's count less the indices at
// the end of its range that no legal position reaches (the side's data ends
// before them). Only the catalogue and the tests need these.
#pragma once

#include <array>
#include <cstdint>

#include "tablebases/index/index_count.h"

namespace index_count {

// The table sides whose data ends before the end of the scheme's range, and
// by how many indices.
struct Shortfall {
  const char* name;
  int side;
  uint64_t amount;
};
inline constexpr Shortfall kShortfalls[] = {
    // Three and four men.
    {"krk", 0, 6},
    {"kqk", 0, 6},
    {"krkp", 0, 96},
    {"kqkp", 0, 96},
    {"kbnk", 0, 1},
    {"krpk", 0, 94},
    {"kqpk", 0, 94},
    {"krrk", 0, 339},
    {"kqrk", 0, 366},
    {"kqqk", 0, 333},
    // Five men, two against one.
    {"kppkp", 0, 1},
    {"kbnkp", 0, 48},
    {"kbnkn", 0, 60},
    {"kbnkb", 0, 60},
    {"kbnkr", 0, 60},
    {"kbnkq", 0, 60},
    {"krpkp", 0, 28},
    {"kqpkp", 0, 28},
    {"krrkp", 0, 5616},
    {"kqrkp", 0, 5904},
    {"kqrkn", 0, 60},
    {"kqrkb", 0, 60},
    {"kqrkr", 0, 60},
    {"kqrkq", 0, 60},
    {"kqqkp", 0, 5520},
    {"kppkr", 1, 2256},
    {"kppkq", 1, 2256},
    // Five men, three against the bare king.
    {"kbnpk", 0, 47},
    {"kbnnk", 0, 2},
    {"kbbnk", 0, 2},
    {"krppk", 0, 2},
    {"krnnk", 0, 1},
    {"krbnk", 0, 2},
    {"krbbk", 0, 1},
    {"krrpk", 0, 5499},
    {"krrrk", 0, 9416},
    {"kqppk", 0, 2},
    {"kqnnk", 0, 1},
    {"kqbnk", 0, 2},
    {"kqbbk", 0, 1},
    {"kqrpk", 0, 5781},
    {"kqrnk", 0, 60},
    {"kqrbk", 0, 61},
    {"kqrrk", 0, 20008},
    {"kqqpk", 0, 5405},
    {"kqqrk", 0, 19986},
    {"kqqqk", 0, 9083},
    // Six men, two pieces against two.
    {"kbnknn", 0, 1770},
    {"kbbkbn", 1, 1770},
    {"krrkbn", 1, 1770},
    {"kqrknn", 0, 1770},
    {"kqrkbb", 0, 1770},
    {"kqrkrr", 0, 1770},
    {"kqqkbn", 1, 1770},
    {"kqqkqr", 1, 1770},
    {"kbnkbn", 0, 3540},
    {"kqrkqr", 0, 3540},
    {"krnkbn", 1, 3540},
    {"krbkbn", 1, 3540},
    {"kqnkbn", 1, 3540},
    {"kqbkbn", 1, 3540},
    {"kqrkbn", 0, 3540},
    {"kqrkbn", 1, 3540},
    {"kqrkrn", 0, 3540},
    {"kqrkrb", 0, 3540},
    {"kqrkqn", 0, 3540},
    {"kqrkqb", 0, 3540},
    // Six men, two against two with pawns.
    {"kppkpp", 0, 1},
    {"kbnkpp", 0, 1128},
    {"krrkpp", 0, 131976},
    {"kqrkpp", 0, 138744},
    {"kqqkpp", 0, 129720},
    {"kbnknp", 0, 2832},
    {"kbnkbp", 0, 2832},
    {"kqrknp", 0, 2832},
    {"kqrkbp", 0, 2832},
    {"kqrkrp", 0, 2832},
    {"kqrkqp", 0, 2832},
    {"krpkbn", 1, 2832},
    {"kqpkbn", 1, 2832},
    {"krpkpp", 0, 1232},
    {"kqpkpp", 0, 1232},
    {"krnkrp", 1, 54},
    {"krbkrp", 1, 54},
    {"krrkrp", 1, 54},
    {"kqnkrp", 1, 54},
    {"kqnkqp", 1, 54},
    {"kqbkrp", 1, 54},
    {"kqbkqp", 1, 54},
    {"kqrkrp", 1, 54},
    {"kqrkqp", 1, 54},
    {"kqqkrp", 1, 54},
    {"kqqkqp", 1, 54},
    // Six men, three pieces against one.
    {"kbnnkn", 0, 118},
    {"kbbnkn", 0, 118},
    {"kqrrkn", 0, 118},
    {"kqqrkn", 0, 118},
    {"kbnnkb", 0, 118},
    {"kbbnkb", 0, 118},
    {"kqrrkb", 0, 118},
    {"kqqrkb", 0, 118},
    {"kbnnkr", 0, 118},
    {"kbbnkr", 0, 118},
    {"kqrrkr", 0, 118},
    {"kqqrkr", 0, 118},
    {"kbnnkq", 0, 118},
    {"kbbnkq", 0, 118},
    {"kqrrkq", 0, 118},
    {"kqqrkq", 0, 118},
    {"krbnkn", 0, 118},
    {"kqbnkn", 0, 118},
    {"krbnkb", 0, 118},
    {"kqbnkb", 0, 118},
    {"krbnkr", 0, 118},
    {"kqbnkr", 0, 118},
    {"krbnkq", 0, 118},
    {"kqbnkq", 0, 118},
    {"krnnkn", 0, 59},
    {"krbbkn", 0, 59},
    {"kqnnkn", 0, 59},
    {"kqbbkn", 0, 59},
    {"krnnkb", 0, 59},
    {"krbbkb", 0, 59},
    {"kqnnkb", 0, 59},
    {"kqbbkb", 0, 59},
    {"krnnkr", 0, 59},
    {"krbbkr", 0, 59},
    {"kqnnkr", 0, 59},
    {"kqbbkr", 0, 59},
    {"krnnkq", 0, 59},
    {"krbbkq", 0, 59},
    {"kqnnkq", 0, 59},
    {"kqbbkq", 0, 59},
    {"kqrnkn", 0, 3540},
    {"kqrnkb", 0, 3540},
    {"kqrnkr", 0, 3540},
    {"kqrnkq", 0, 3540},
    {"kqrbkn", 0, 3599},
    {"kqrbkb", 0, 3599},
    {"kqrbkr", 0, 3599},
    {"kqrbkq", 0, 3599},
    // Six men, three against one with pawns.
    {"kpppkp", 0, 1},
    {"knppkp", 0, 1},
    {"kbppkp", 0, 1},
    {"kbnpkp", 0, 14},
    {"krnnkp", 0, 48},
    {"krbbkp", 0, 48},
    {"kqnnkp", 0, 48},
    {"kqbbkp", 0, 48},
    {"kbnnkp", 0, 96},
    {"kbbnkp", 0, 96},
    {"krbnkp", 0, 96},
    {"kqbnkp", 0, 96},
    {"krppkp", 0, 1233},
    {"kqppkp", 0, 1233},
    {"kqqpkp", 0, 1610},
    {"krrpkp", 0, 1638},
    {"kqrpkp", 0, 1722},
    {"kbnpkn", 0, 2773},
    {"kqrpkn", 0, 2773},
    {"kbnpkb", 0, 2773},
    {"kqrpkb", 0, 2773},
    {"kbnpkr", 0, 2773},
    {"kqrpkr", 0, 2773},
    {"kbnpkq", 0, 2773},
    {"kqrpkq", 0, 2773},
    {"kqrnkp", 0, 2880},
    {"kqrbkp", 0, 2928},
    {"kqqqkp", 0, 155952},
    {"krrrkp", 0, 161472},
    {"kqqrkp", 0, 331392},
    {"kqrrkp", 0, 331536},
    {"kpppkr", 1, 34592},
    {"kpppkq", 1, 34592},
};

// [table][side]: the shortfall of every table side, looked up once.
inline constexpr std::array<std::array<uint64_t, 2>, kCatalogueSize> kShortfallTable = [] {
  std::array<std::array<uint64_t, 2>, kCatalogueSize> table{};
  for (const Shortfall& s : kShortfalls) {
    for (int n = 1; n < kCatalogueSize; ++n) {
      const char* name = kTableNames[n];
      int i = 0;
      while (s.name[i] != 0 && s.name[i] == name[i]) ++i;
      if (s.name[i] != 0 || name[i] != 0) continue;
      table[n][s.side] = s.amount;
      // A symmetric table's one file serves both sides.
      if (TableFlags(n) & SymmetricMaterial) table[n][1] = s.amount;
    }
  }
  return table;
}();

}  // namespace index_count

// The number of indices at the end of the scheme's range of the table side
// that no legal position reaches (the side's data ends before them).
constexpr uint64_t EntryShortfall(int table, int side) {
  return index_count::kShortfallTable[table][side];
}

// The entries a table side holds: the scheme's count less the shortfall.
template <int table, int side>
constexpr uint64_t EntryCount() {
  return index_count::SchemeCount<table, side>::value - EntryShortfall(table, side);
}
