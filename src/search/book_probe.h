// The search's call into the opening book, made before the search of the
// root (defined with the book).
#pragma once

struct SearchBlock;

// Returns 1 when the book supplies the move (the line stands in the block's
// pv[1]), 0 when the engine must search.
int Book(SearchBlock* block, int wtm, int root_moves_ready);
