// The one call of the search up into the game driver: input polling while it
// searches (defined with the driver's input reading).
#pragma once

// Non-zero when a line of input is waiting; always while a file is the
// input stream, whose next read never waits.
int IsInputPending();
// Acts on the waiting input lines; ply is the ply of the calling node.
void HandleInputWhileSearching(int ply);
