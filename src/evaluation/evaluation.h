// The static evaluation and the named table of evaluation terms.
#pragma once

#include <cstdint>

#include "core/pawn_entry.h"
#include "evaluation/terms.h"

struct SearchBlock;

// The piece values pawn_value .. queen_value, bad_trade, PieceValue and every
// other weight are declared in evaluation/terms.h.

// The static evaluation: score of the block's position at ply, from the view of
// the side to move (wtm 1 White, 0 Black).
int ScorePosition(SearchBlock* block, int ply, int wtm, int alpha, int beta);

// Draw scaling and mop-up.
int DetermineCanWinFlags(SearchBlock* block);
int AreWhiteKingFlightsCovered(SearchBlock* block, int default_value);
int AreBlackKingFlightsCovered(SearchBlock* block, int default_value);
int ScaleForDrawishness(SearchBlock* block, int ply, int can_win, int score);
int ScoreMopUp(SearchBlock* block, int default_value);
int ScoreMopUpWithBishopKnight(SearchBlock* block, int default_value);
int ScoreMaterialWithBadTrade(SearchBlock* block);

// Pawn structure.  ScorePawnStructure analyses the pawns, fills the block's
// pawn_entry and copies it into slot; ProbeAndScorePawnStructure probes the
// pawn hash table first and takes a slot only when its key and its pawn file
// sets match the board (so a torn slot is analysed afresh; a cleared slot fits
// a board without pawns).  Both return a White-view score.
int ScorePawnStructure(SearchBlock* block, PawnHashEntry* slot);
int ProbeAndScorePawnStructure(SearchBlock* block);
int CountWhiteShelterDefects(SearchBlock* block, int king_file);
int CountBlackShelterDefects(SearchBlock* block, int king_file);

// Passed pawns and pawn races (White-view scores).
int ScorePassedPawns(SearchBlock* block);
int ScorePawnRaces(SearchBlock* block, int wtm);

// Piece terms, king safety and development (White-view scores).
int ScoreKnights(SearchBlock* block);
int ScoreBishops(SearchBlock* block);
int ScoreRooks(SearchBlock* block);
int ScoreQueens(SearchBlock* block);
// The sum of the four piece terms above, taken in their order (one call).
int ScorePieceTerms(SearchBlock* block);
int ScoreKings(SearchBlock* block, int wtm, int ply);
int ScoreDevelopmentWhite(SearchBlock* block, int ply);
int ScoreDevelopmentBlack(SearchBlock* block, int ply);

// The shared pawn hash table: pawn_hash_entries slots (a power of two) of
// 32 bytes, indexed by (low 32 bits of pawn_hash_key) & pawn_hash_mask.
extern PawnHashEntry* pawn_hash_table;
extern uint32_t pawn_hash_entries;
extern uint32_t pawn_hash_mask;

// Replaces the pawn hash table by one of `entries` slots (rounded down to a
// power of two, at least 1), taken from whole pages and cleared.  Returns 1.
// With may_fail set it returns 0 when the memory could not be had and keeps
// the old table; otherwise such a failure ends the process.
int AllocatePawnHashTable(uint32_t entries, int may_fail = 0);
// Empties every slot of the pawn hash table (key 0, score 0).
void ClearPawnHashTable();
// The slot of the pawn hash table for a pawn hash key.
inline PawnHashEntry* PawnHashSlot(uint64_t pawn_hash_key) {
  return pawn_hash_table + (static_cast<uint32_t>(pawn_hash_key) & pawn_hash_mask);
}
