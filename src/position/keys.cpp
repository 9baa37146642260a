// The random generator, the position keys drawn from it, the clearing of the
// history tables and the little-endian reader of book files.
#include <cstring>

#include "core/records.h"
#include "position/init.h"

alignas(64) uint64_t piece_keys[2][8][64];
alignas(64) uint64_t enpassant_keys[65];
uint64_t castle_keys[4];
uint64_t book_side_key[2];

// Fixed start words: every run draws the same stream, which the book and
// learning files depend on.
static const uint32_t kRandomSeed[55] = {
    0x5414d5f4, 0xb3935330, 0xd0773e27, 0xac62a182, 0x5db20c92, 0xc1e618ac, 0xd003926a, 0x171fa3b3,
    0x9ad12101, 0x762172c1, 0xbc5d9dc3, 0x07b72a70, 0x6e5ac890, 0xf7be54d1, 0x0d6332fa, 0x56ba8fbe,
    0xeba585ec, 0x571421c5, 0x96b3c079, 0x12eb9b92, 0xc07c0978, 0x0700c5bd, 0x31a43513, 0x74eba4aa,
    0x4ec55db5, 0x2c91c2e9, 0x208771f6, 0x304ee204, 0x1e004673, 0xf3ac22f9, 0xa8561feb, 0xded13435,
    0xd03e7513, 0xdae66bc2, 0x01c20be1, 0x46638997, 0xfb26ce62, 0x01f87fc3, 0xc0016099, 0x44429270,
    0xb04f4481, 0xf31b8ad7, 0x86dd7a46, 0x03e72091, 0x96a22589, 0x74dcb7d4, 0x12d0fc03, 0x474a16e8,
    0x2ff5717c, 0x54bded92, 0x783a9487, 0xe767978c, 0x3052d5cd, 0x16eca191, 0x8eaf6d15};

RandomState random_state = {{0}, 0, 0, 1};

// Additive lagged-Fibonacci generator (lags 55 and 24) run downward.
uint32_t GenerateRandomWord() {
  RandomState& r = random_state;
  if (r.first) {
    std::memcpy(r.x, kRandomSeed, sizeof r.x);
    r.i = 54;
    r.j = 23;
    r.first = 0;
  }
  uint32_t word = r.x[r.i] += r.x[r.j];
  r.j = r.j == 0 ? 54 : r.j - 1;
  r.i = r.i == 0 ? 54 : r.i - 1;
  return word;
}

// A key is two draws: the low word first.
static uint64_t DrawKey() {
  uint64_t low = GenerateRandomWord();
  uint64_t high = GenerateRandomWord();
  return low | high << 32;
}

void GenerateHashKeys() {
  static const int kinds[6] = {kPawn, kKnight, kBishop, kRook, kQueen, kKing};
  std::memset(piece_keys, 0, sizeof piece_keys);
  for (int s = 0; s < 64; s++) {
    for (int kind : kinds) {
      piece_keys[1][kind][s] = DrawKey();
      piece_keys[0][kind][s] = DrawKey();
    }
  }
  castle_keys[kCastleWhiteKing] = DrawKey();
  castle_keys[kCastleBlackKing] = DrawKey();
  castle_keys[kCastleWhiteQueen] = DrawKey();
  castle_keys[kCastleBlackQueen] = DrawKey();
  enpassant_keys[0] = 0;
  for (int s = 1; s <= 64; s++) enpassant_keys[s] = DrawKey();
  book_side_key[0] = DrawKey();
  book_side_key[1] = DrawKey();
}

void ClearHistoryCounters() {
  for (int side = 0; side < 2; side++) {
    for (int i = 0; i < 4096; i++) {
      shared->history[side][i] = 0;
      shared->history_success[side][i] = 0;
      shared->history_tried[side][i] = 1;
    }
  }
}

void ClearHistoryTables() {
  ClearHistoryCounters();
  SearchBlock* root = shared->block[0];
  std::memset(root->killers, 0, sizeof root->killers);
  // The entries up to rep_index are the game's own positions (at start-up the
  // start position, which the repetition tests must still see): keep them.
  int keep = root->rep_index;
  if (keep < 0 || keep >= kRepetitionSize) keep = -1;
  for (int i = keep + 1; i < kRepetitionSize; i++) root->repetition_list[i] = 0;
}

uint32_t UnpackLittleEndian32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}
