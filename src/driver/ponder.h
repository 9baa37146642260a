// Thinking on the opponent's time.
#pragma once

// Pondering (ponder.cpp): 0 none, 1 the predicted move was played, 2 the
// ponder search ended by itself, 3 input stopped it (its line is waiting).
int ThinkOnOpponentTime(int wtm);
