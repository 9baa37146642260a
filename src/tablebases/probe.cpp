// The probe: lists the men of a position, finds its table and orientation,
// computes the entry's index and maps the stored value to a score of the
// search's scale. Nothing is allocated and no lock is taken here; the block
// cache guards itself.
#include "core/records.h"
#include "tablebases/cache.h"
#include "tablebases/catalogue.h"
#include "tablebases/index/index.h"
#include "tablebases/material.h"
#include "tablebases/tablebases.h"

namespace {

constexpr int kMissingValue = 32767;
constexpr int kKppkpTable = 36;

// kppkp with the lone pawn's side to move: seven entries whose loss is one
// move longer than one byte can hold. Their value is given here, without a read.
constexpr uint64_t kKppkpLongLosses[7] = {56802428, 56811076, 56849992, 56858640,
                                          59592489, 67775659, 71071628};
constexpr int kKppkpLongLossValue = -32639;

int WidenStoredByte(int b) {
  if (b == 0) return 0;
  if (b == 127) return kMissingValue;
  if (b == -127) return -32640;
  if (b == -128) return 32640;
  return b > 0 ? b + 32640 : b - 32640;
}

}  // namespace

int ReadTablebaseValue(int table, int side, uint64_t index) {
  const TablebaseDescriptor& t = tablebase_catalogue[table];
  // Only entries of the side's data are read: what an index function gives
  // for a position it cannot number lies past every table's end.
  if (!IndexInTable(t, side, index)) return kMissingValue;
  if (t.flags & SymmetricMaterial) side = 0;
  if (BlockCacheSlots() == 0 || t.bucket_table[side] == nullptr) return kMissingValue;
  if (t.flags & WideEntries) {
    uint32_t block = static_cast<uint32_t>(index >> 12);
    int offset = static_cast<int>(index & 4095) * 2;
    int low = FetchTableByte(table, side, block, offset);
    if (low == CacheFailure) return kMissingValue;
    int high = FetchTableByte(table, side, block, offset + 1);
    if (high == CacheFailure) return kMissingValue;
    int v = high * 256 + (low & 255);
    // Only draws, wins of 16384..32766 and losses of -16383..-32766 are
    // values; anything else would map to a score outside the search's range.
    if ((v >= 1 && v <= 16383) || (v >= -16382 && v <= -1) || v <= -32767) return kMissingValue;
    return v;
  }
  if (table == kKppkpTable && side == 1)
    for (uint64_t long_loss : kKppkpLongLosses)
      if (index == long_loss) return kKppkpLongLossValue;
  int b = FetchTableByte(table, side, static_cast<uint32_t>(index >> 13),
                         static_cast<int>(index & 8191));
  if (b == CacheFailure) return kMissingValue;
  return WidenStoredByte(b);
}

int ProbeEndgameTablebase(SearchBlock* block, int ply, int wtm, int* value) {
  const Position& pos = block->pos;
  // [0] White, [1] Black; kinds in the order of the lists' slots.
  const Bitboard men[2][5] = {{pos.w_pawn, pos.w_knight, pos.w_bishop, pos.w_rook, pos.w_queen},
                              {pos.b_pawn, pos.b_knight, pos.b_bishop, pos.b_rook, pos.b_queen}};
  // Count before listing: no table has more than three men of a kind or
  // more than four men besides the kings, and the lists hold three per kind.
  MaterialCounts counts;
  int total = 0;
  for (int colour = 0; colour < 2; colour++)
    for (int kind = 0; kind < 5; kind++) {
      int n = CountBits(men[colour][kind]);
      if (n > 3) return 0;
      counts.count[colour * 5 + kind] = n;
      total += n;
    }
  if (total > 4) return 0;
  int number = FindTableNumber(counts);
  if (number == 0) return 0;
  PieceSquareList list[2];
  for (int colour = 0; colour < 2; colour++)
    for (int kind = 0; kind < 5; kind++) {
      int slot = kind * 3;
      Bitboard set = men[colour][kind];
      while (set) {
        int square = FindFirstSquare(set);
        list[colour].square[slot++] = square;
        set &= ~(Bitboard{1} << (63 - square));
      }
    }
  int first, side, flip;
  if (number > 0) {
    first = 0;
    side = wtm ? 0 : 1;
    flip = 0;
  } else {
    number = -number;
    first = 1;
    side = wtm ? 1 : 0;
    flip = 1;
  }
  const TablebaseDescriptor& t = tablebase_catalogue[number];
  const int data_side = (t.flags & SymmetricMaterial) ? 0 : side;
  int parts = 1;
  if (t.flags & SplitFiles)
    parts = static_cast<int>((t.entries[side] * ((t.flags & WideEntries) ? 2 : 1)) >> 31) + 1;
  bool registered = false;
  for (int part = 0; part < parts && part < kMaxTableParts; part++)
    if (t.part_path[data_side][part]) registered = true;
  if (!registered) return 0;
  list[0].square[kKingSlot] = pos.white_king;
  list[1].square[kKingSlot] = pos.black_king;
  // The en passant square counts only with a pawn of the side to move beside
  // the pawn that made the double step.
  int en_passant = block->ply_state[ply].enpassant;
  if (en_passant == 0) {
    en_passant = kNoEnPassant;
  } else {
    int stepped = wtm ? en_passant - 8 : en_passant + 8;
    int pawn = wtm ? kPawn : -kPawn;
    bool capturer = stepped >= 0 && stepped < 64 &&
                    ((FileOf(stepped) > 0 && pos.board[stepped - 1] == pawn) ||
                     (FileOf(stepped) < 7 && pos.board[stepped + 1] == pawn));
    if (!capturer) en_passant = kNoEnPassant;
  }
  uint64_t index = t.index_function[side](list[first], list[first ^ 1], en_passant, flip);
  int v = ReadTablebaseValue(number, side, index);
  if (v == kMissingValue) return 0;
  if (v > 0)
    *value = 2 * v - 32766;
  else if (v < 0)
    *value = 2 * v + 32764;
  else
    *value = shared->draw_value[wtm];
  return 1;
}
