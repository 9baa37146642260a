/*
 * Holds the game records; each reset assigns a fresh one, restoring the header's member
 * initializers.
 */
#include "core/game.h"

const char* version_text = "20.14";

GameState game;
GameModes modes;

void ResetGameState() {
  game = GameState{};
}

void ResetGameModes() {
  modes = GameModes{};
}
