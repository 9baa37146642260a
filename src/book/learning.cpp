// Learning from games. This form learns nothing: there is no position to copy
// into the transposition table, and the book and learning files are left as
// they are.
#include "book/learning.h"

void PreloadLearnedPositions() {}

void LearnBook(SearchBlock* block, int value, int depth, int use_value, int kind) {}

void StoreLearnedPosition(int wtm, int previous_value, int value) {}
