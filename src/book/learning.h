// Learning from games: book learning, result learning and position learning.
#pragma once

struct SearchBlock;

// Copies the learned positions into the transposition table.
void PreloadLearnedPositions();

// Learns from the game into the book and book.lrn. kind 0 after an engine move
// (value and depth of its search), 1 at the end of a game, 2 result learning
// (value +300 White won, -300 Black won, 0 draw). value is from White's view.
void LearnBook(SearchBlock* block, int value, int depth, int use_value, int kind);

// Stores the position before the engine's move when the evaluation fell.
void StoreLearnedPosition(int wtm, int previous_value, int value);
