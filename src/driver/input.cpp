// Input polling during a search. This form reads no input: the search is
// never interrupted by it.
#include "driver/input.h"

int IsInputPending() {
  return 0;
}

void HandleInputWhileSearching(int ply) {}
