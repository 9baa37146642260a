// Learning from games: book learning, result learning and position learning,
// and the import of learning files and CAP score files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "book/settings.h"
#include "position/position.h"
#include "search/learned_positions.h"

struct SearchBlock;

// ---------------------------------------------------------------------------
// Book learning and result learning (learning.cpp).

// Learns from the game into the book and book.lrn. kind 0 after an engine move
// (value and depth of its search), 1 at the end of a game, 2 result learning
// (value +300 White won, -300 Black won, 0 draw). value is from White's view
// when use_value is 1, else the engine's search value.
void LearnBook(SearchBlock* block, int value, int depth, int use_value, int kind);
// Moves the learned value of the book move `move` of `side` from the block's
// position toward learn (pawns, White's view). The caller has copied ply
// state 0 to ply 1.
void UpdateBookLearnValue(SearchBlock* block, int side, Move move, float learn);
// The learn value (centipawns) of a search value and depth against an
// opponent rated `rating_difference` below the engine; negative is value < 0.
int CalculateLearnValue(int value, int depth, int rating_difference, int negative);

// ---------------------------------------------------------------------------
// Position learning (learning.cpp).

constexpr int kLearnedPositionSlots = 65536;  // entries of the position.bin ring
constexpr int kLearnedPositionBytes = 16;     // bytes of one entry
constexpr long kLearnedPositionHeader = 8;    // count and newest index

// The data word of a learned position: value and draft as in the first word of
// a transposition entry, the move and an exact bound as in its second word.
uint64_t LearnedPositionData(int value, int draft, Move move);
// Stores the root position, where the engine is about to play the first move
// of the root block's pv[0] with side wtm, when the evaluation fell from
// previous_value to value (both from the engine's view).
void StoreLearnedPosition(int wtm, int previous_value, int value);
// Writes one entry into the next slot of the position.bin ring and the same
// position as text into position.lrn; the root block holds the position.
void WriteLearnedPosition(int wtm, int value, int draft, Move move);
// The count word of position.bin (0 when the file is closed).
int LearnedPositionCount();

// ---------------------------------------------------------------------------
// Import of learning and CAP files (import.cpp). arguments[0] is the file,
// an optional arguments[1] "clear".
void ImportLearningFile(SearchBlock* block, int count, char** arguments);
void ImportPositionLearning(SearchBlock* block, int count, char** arguments);
void ImportBookLearning(SearchBlock* block, int count, char** arguments);
void ImportCapScores(SearchBlock* block, int count, char** arguments);
// The next move of a learned line: the Move, 0 for a word that is no move,
// -1 at the end of the stream or at the word "exit".
int ReadPgnMoveFromStream(SearchBlock* block, FILE* stream, int side);

// Checks the header of the open position.bin: a count above the ring's size
// or a newest index outside the count is reported, and position learning is
// then off for the session (the file is closed and left as it is). Returns 1
// when the file is usable.
int CheckLearnedPositionFile();
