// The opening book as the search sees it.
#pragma once

struct SearchBlock;

// Returns 1 when the book supplies the move (left in the block's pv[1]),
// 0 when the engine must search.
int Book(SearchBlock* block, int wtm, int root_moves_ready);
