// Evaluation term and personality commands.
#include "driver/commands.h"
#include "driver/game.h"

int CommandEvaluation(SearchBlock* block) {
  return kCommandDone;
}
int CommandPersonality(SearchBlock* block) {
  return kCommandDone;
}
