// The search's call into position learning (defined with the learning code).
#pragma once

// Copies the learned positions into the transposition table.
void PreloadLearnedPositions();
