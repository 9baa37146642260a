// Protocol and game-flow commands that the main loop and the clocks share.
#pragma once

// "pong" for every "ping" still waiting, in order (the main loop's read step).
void AnswerPendingPings();
// Largest move number "mn" accepts; it places records in the history file.
constexpr int kMaxMoveNumber = 10000;
// "mn": sets move_number from text, or prints the usage text and returns 0
// when it is not a number from 1 to kMaxMoveNumber.
int SetMoveNumberFromText(const char* text);
