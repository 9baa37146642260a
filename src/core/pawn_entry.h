// The pawn-structure record kept in the pawn hash table and in every search block.
#pragma once

#include <cstdint>

struct PawnHashEntry {
  uint64_t key;   // the pawn_hash_key the entry describes
  int32_t score;  // pawn-structure score, White's view
  uint8_t black_pawn_files;
  uint8_t black_shelter[4];  // shelter defects for king files g, e, d, b
  uint8_t black_passed_files;
  uint8_t black_candidate_files;
  uint8_t white_pawn_files;
  uint8_t white_shelter[4];
  uint8_t white_passed_files;
  uint8_t white_candidate_files;
  uint8_t supported_passers;  // bit 0 White, bit 1 Black
  uint8_t outside_passers;    // 1 or 2 White's class, 4 or 8 Black's class
  uint8_t open_files;
  uint8_t bishop_pair_class;
};
static_assert(sizeof(PawnHashEntry) == 32, "a pawn hash slot is 32 bytes");
