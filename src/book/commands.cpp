// Book and learning commands.
#include "driver/commands.h"

#include "driver/game.h"

int CommandBookWeights(SearchBlock* block) {
  return kCommandDone;
}
int CommandBook(SearchBlock* block) {
  return kCommandDone;
}
int CommandImport(SearchBlock* block) {
  return kCommandDone;
}
int CommandLearn(SearchBlock* block) {
  return kCommandDone;
}
int CommandShow(SearchBlock* block) {
  return kCommandDone;
}
int CommandStore(SearchBlock* block) {
  return kCommandDone;
}
