// Endgame tablebases as the search sees them.
#pragma once

#include <cstddef>
#include <cstdint>

struct SearchBlock;

// 1 when a registered table covers the position at ply with wtm to move; the
// score, from the side to move's view, is then written into *value. 0 when no
// table covers it (*value untouched).
int ProbeEndgameTablebase(SearchBlock* block, int ply, int wtm, int* value);

// The stored value of entry `index` of a table side (0 the first group to
// move, 1 the second), widened to 16 bits: positive a win, negative a loss, 0
// a draw; 32767 when it is missing or cannot be read.
int ReadTablebaseValue(int table, int side, uint64_t index);

// The operations of the tablebase commands.
//
// Forgets every earlier registration (closes the table files, frees their
// names and decoding state, sets tablebase_memory_used to 0), then looks for
// the tables in each directory of path_list (separated by "," or ";").
// Returns the largest number of men among the tables found, 0 when none.
int RegisterTablebases(const char* path_list);
// Closes every open table file and empties the block cache; with size >= 32
// the memory (owned by the caller, kept while the cache uses it) becomes the
// cache with size / 8260 slots and 1 is returned; a smaller size leaves the
// cache without slots and returns 0.
int SizeBlockCache(void* memory, size_t size);
// Prints the line of best moves the tables give from the game position of the
// root block, as SAN text; prints nothing when the tablebases are not enabled,
// a castling right is held, or the position has no table value.
void PrintTablebaseLine(SearchBlock* root, int wtm);
