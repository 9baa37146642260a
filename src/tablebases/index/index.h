// The index functions of the tables: two per table, one for each side to
// move, each mapping a position of the table's material to its entry number.
#pragma once

#include <cstdint>

#include "tablebases/catalogue.h"

// What an index function gives for a position it cannot number (adjacent
// kings, a king pair that cannot occur, a man where its kind may not stand):
// past every table's end, so the reader refuses it.
constexpr uint64_t kIndexRefused = ~uint64_t{0};

// Whether index names an entry of the table side's data.
inline bool IndexInTable(const TablebaseDescriptor& table, int side, uint64_t index) {
  return index < table.entries[side];
}

// The members of table n. The catalogue holds their addresses; each group's
// translation unit instantiates them from the one scheme in index_scheme.h.
template <int n>
struct TableIndex {
  static uint64_t IndexFirstSideToMove(const PieceSquareList& first, const PieceSquareList& second,
                                       int en_passant, int flip);
  static uint64_t IndexSecondSideToMove(const PieceSquareList& first, const PieceSquareList& second,
                                        int en_passant, int flip);
};
