// Helpers of the index function tests: tables by name and men lists from
// short texts such as "Kg6 Rb7".
#pragma once

#include <cstring>
#include <string>

#include "tablebases/catalogue.h"

inline int TableNumber(const char* name) {
  for (int n = 1; n <= kTableCount; ++n)
    if (std::strcmp(kTableNames[n], name) == 0) return n;
  return 0;
}

inline int SquareOf(const char* text) {
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

// "Kd4 Bg8 Nf8": a king and men by letter (P N B R Q) and square; like men
// fill their kind's slots in the order given.
inline PieceSquareList MenList(const std::string& text) {
  PieceSquareList list;
  for (int& s : list.square) s = -1000;  // unused slots hold rubbish
  int used[5] = {0, 0, 0, 0, 0};
  for (size_t i = 0; i + 2 < text.size() + 1; i += 4) {
    char kind = text[i];
    int square = SquareOf(&text[i + 1]);
    if (kind == 'K') {
      list.square[kKingSlot] = square;
      continue;
    }
    int k = std::string("PNBRQ").find(kind);
    list.square[3 * k + used[k]++] = square;
  }
  return list;
}

inline uint64_t IndexOf(const char* table, int side, const std::string& first,
                        const std::string& second, int en_passant = kNoEnPassant, int flip = 0) {
  const TablebaseDescriptor& d = tablebase_catalogue[TableNumber(table)];
  return d.index_function[side](MenList(first), MenList(second), en_passant, flip);
}
