// Position learning. This form has learned nothing, so there is nothing to
// copy into the transposition table.
#include "book/learning.h"

void PreloadLearnedPositions() {}
