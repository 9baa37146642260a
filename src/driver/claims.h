// Draw claims, resignation and draw offers, with their settings.
#pragma once

#include "core/records.h"

// Draw and resignation settings ("draw", "resign").
extern int accept_draws, offer_draws, resign_score, resign_count, draw_count;

int ClassifyMaterialDraw(SearchBlock* block, int value);
void ConsiderResignationOrDrawOffer(SearchBlock* block, int value);
// Tests the draw claims after the opponent's move (engine_move 0, on the root
// position) or after the engine's move engine_move. Returns 1 when a claim by
// the 50-move rule or by repetition was made.
int ClaimDraws(SearchBlock* block, Move engine_move);
// Answers a pending draw offer after the engine's search with value v.
void AnswerDrawOffer(SearchBlock* block, int value);
// In xboard mode the result line of a claim on the position after the
// engine's move waits until the move is out; the main loop calls this right
// after announcing the move.
void PrintDeferredClaims();
