// Input polling during a search.
#pragma once

// Non-zero when a line of input is waiting.
int IsInputPending();
// Acts on the waiting input lines; ply is the ply of the calling node.
void HandleInputWhileSearching(int ply);
