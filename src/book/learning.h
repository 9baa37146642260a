// Position learning as the search sees it.
#pragma once

// Copies the learned positions into the transposition table.
void PreloadLearnedPositions();
