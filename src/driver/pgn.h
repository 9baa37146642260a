// The PGN reader: a tokenizer that returns the tag lines and move tokens of
// a game file one at a time, skipping comments and variations, and the
// parser that turns a move token into a legal move.
#pragma once

#include <cstdio>

struct SearchBlock;

// The play percentage of a "{... play N ...}" comment that follows the move
// token just returned on its line; 0 otherwise (reset by every read).
extern int pgn_play_percent;

// When set (the default), a FEN tag sets up its position at once and is no
// item. When clear, a FEN tag is handed out as any other tag line and sets up
// nothing; book creation reads so, since it skips the games that start from a
// position of their own.
extern int pgn_set_up_fen;

// What ReadPgnItem returns.
constexpr int kPgnEnd = -1;        // the end of the stream
constexpr int kPgnMove = 0;        // a move token (or a result) in input_line
constexpr int kPgnTag = 1;         // a tag line, whole, in input_line
constexpr int kPgnSuggestion = 2;  // mode 1: the first move-like word of a skipped group

// Reads the next item of a PGN stream into input_line.
//   stream null: forgets the current line and the line count; returns 0.
//   mode -2: returns the count of lines read and reads nothing.
//   mode -1: drops the rest of the current line, then as mode 0.
//   mode 0: -1 at the end, 1 after a tag line, 0 with a move token.
//   mode 1: as mode 0, and 2 when a comment or variation holding a move-like
//           word was skipped (that word in input_line).
// The standard tags are stored into the game's PGN tag values; a FEN tag
// sets up its position on the root block at once (see pgn_set_up_fen).
int ReadPgnItem(FILE* stream, int mode);

// The legal move that the token names for side wtm at ply of the block, 0
// when it names none (silently), -1 when the token is "exit".
int ParsePgnMove(SearchBlock* block, const char* token, int ply, int wtm);
