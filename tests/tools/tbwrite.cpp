// Writes a solved material's plain table files through the engine's own
// catalogue and index functions.
#include "tbwrite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tablebases/catalogue.h"
#include "tablebases/placement.h"

namespace {

using tbsolve::Outcome;

}  // namespace

// The sign carries the result and the distance from zero shrinks as the win or loss takes longer:
// a win in 1 is 126, a win in 3 is 124, mated now is -126, a loss in 3 is -123. Since wins start
// at one move, 127 is never produced, and GenerateTableFiles relies on that to mark unwritten
// entries. The signs hold only for wins under 127 moves and losses under 126.
int8_t StoredByte(Outcome o) {
  switch (o.type) {
    case Outcome::kWin:
      return static_cast<int8_t>(127 - o.moves);
    case Outcome::kLoss:
      return static_cast<int8_t>(o.moves - 126);
    default:
      return 0;
  }
}

namespace {

// The list slot of the first man of each solver kind.
int FirstSlot(int kind) {
  switch (kind) {
    case tbsolve::kQueen:
      return kQueenSlot;
    case tbsolve::kRook:
      return kRookSlot;
    case tbsolve::kBishop:
      return kBishopSlot;
    case tbsolve::kKnight:
      return kKnightSlot;
    case tbsolve::kPawn:
      return kPawnSlot;
    default:
      return kKingSlot;
  }
}

// Returns 1 so that a caller can report and leave in one statement. Formats that use fewer than
// three arguments are fine, as printf ignores the surplus.
int Fail(const char* format, const char* a, unsigned long long b = 0, unsigned long long c = 0) {
  std::fprintf(stderr, format, a, b, c);
  return 1;
}

}  // namespace

int GenerateTableFiles(tbsolve::Solver& solver, const char* directory, const std::string& name) {
  int number = 0;
  // Numbering starts at 1, which leaves 0 free to mean that no name matched.
  for (int n = 1; n <= kTableCount; n++)
    if (name == tablebase_catalogue[n].name) number = n;
  if (number == 0) return Fail("tbgen: %s is not a table of the catalogue\n", name.c_str());
  const TablebaseDescriptor& d = tablebase_catalogue[number];
  if (d.flags & (WideEntries | SplitFiles))
    return Fail("tbgen: %s is stored in a form tbgen does not write\n", name.c_str());
  const bool symmetric = d.flags & SymmetricMaterial;
  const int sides = symmetric ? 1 : 2;
  for (int side = 0; side < 2; side++)
    if (d.index_function[side] == nullptr)
      return Fail("tbgen: %s has no index function\n", name.c_str());

  const tbsolve::Table& table = solver.Solve(name);
  const tbsolve::Material& m = table.material();
  std::vector<int8_t> data[2];
  // 127 means not yet written. Entries that no position maps to keep it and go into the file as
  // 127.
  for (int side = 0; side < sides; side++) data[side].assign(d.entries[side], 127);
  struct Count {
    unsigned long long won = 0, drawn = 0, lost = 0;
    int longest = 0;
  } count[2];
  bool failed = false;
  BuildPlacementTables();
  table.ForEach([&](const tbsolve::Position& p, Outcome o) {
    // ForEach cannot be stopped from inside the callback, so after a failure the remaining visits
    // do nothing.
    if (failed) return;
    // White is the first group; every image of the position under the
    // symmetries the solver folds is written, so that the index functions
    // meet every arrangement of the board.
    for (int t : table.symmetries()) {
      PieceSquareList list[2];
      int used[2][6] = {};
      for (int i = 0; i < m.count; i++) {
        int colour = m.colour[i], kind = m.kind[i];
        // The king has one fixed slot; other men of the same colour and kind take consecutive
        // slots, so a second rook goes to kRookSlot + 1.
        int slot = FirstSlot(kind) + (kind == tbsolve::kKing ? 0 : used[colour][kind]++);
        list[colour].square[slot] = p.square[i] ^ t;
      }
      // The en passant square must move with the men, but the "none" marker must not be XORed into
      // some other number.
      int en_passant = p.en_passant < 0 ? kNoEnPassant : p.en_passant ^ t;
      uint64_t index = d.index_function[p.stm](list[0], list[1], en_passant, 0);
      // With symmetric material both movers share the single array, though each still uses its own
      // index function.
      int side = symmetric ? 0 : p.stm;
      if (index >= d.entries[side]) {
        Fail("tbgen: %s: index %llu is beyond the entry count %llu\n", name.c_str(), index,
             d.entries[side]);
        failed = true;
        return;
      }
      int8_t byte = StoredByte(o);
      int8_t& entry = data[side][index];
      // Images may share an entry only if they agree: writing 124 over 124 passes, 123 over 124
      // stops the run.
      if (entry != 127 && entry != byte) {
        Fail("tbgen: %s: two positions with different values share index %llu\n", name.c_str(),
             index);
        failed = true;
        return;
      }
      entry = byte;
    }
    // Outside the symmetry loop, so a position counts once however many images were written.
    Count& c = count[p.stm];
    if (o.type == Outcome::kWin) {
      c.won++;
      if (o.moves > c.longest) c.longest = o.moves;
    } else if (o.type == Outcome::kLoss) {
      c.lost++;
    } else {
      c.drawn++;
    }
  });
  // No file is opened until every position has passed the checks.
  if (failed) return 1;
  for (int side = 0; side < sides; side++) {
    std::string path = std::string(directory) + "/" + name + (side == 0 ? ".nbw" : ".nbb");
    FILE* file = std::fopen(path.c_str(), "wb");
    // The result of fclose matters because buffered data may only reach the disk, and fail, at
    // that point.
    if (file == nullptr ||
        std::fwrite(data[side].data(), 1, data[side].size(), file) != data[side].size() ||
        std::fclose(file) != 0)
      return Fail("tbgen: cannot write %s\n", path.c_str());
    // Positions as the solver numbers them (each image counted once).
    int mover = side;
    // For symmetric material the longest win covers both movers, while the counts printed below
    // are those with White to move.
    int longest = symmetric ? std::max(count[0].longest, count[1].longest) : count[mover].longest;
    std::printf("%s%s: %llu entries, won %llu drawn %llu lost %llu, longest win %d\n", name.c_str(),
                side == 0 ? ".nbw" : ".nbb", static_cast<unsigned long long>(d.entries[side]),
                count[mover].won, count[mover].drawn, count[mover].lost, longest);
  }
  return 0;
}
