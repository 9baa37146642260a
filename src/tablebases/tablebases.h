// Endgame tablebases as the search sees them.
#pragma once

struct SearchBlock;

// 1 when a registered table covers the position at ply with wtm to move; the
// score, from the side to move's view, is then written into *value. 0 when no
// table covers it (*value untouched).
int ProbeEndgameTablebase(SearchBlock* block, int ply, int wtm, int* value);
