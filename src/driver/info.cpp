// Help, information, command files, opponent lists and player names.
#include "driver/commands.h"
#include "driver/game.h"

int CommandEcho(SearchBlock* block) {
  return kCommandDone;
}
int CommandTitle(SearchBlock* block) {
  return kCommandDone;
}
int CommandExit(SearchBlock* block) {
  return analyze_mode ? kNotCommand : kCommandDone;
}
int CommandHelp(SearchBlock* block) {
  return kCommandDone;
}
int CommandInput(SearchBlock* block) {
  return kCommandDone;
}
int CommandInfo(SearchBlock* block) {
  return kCommandDone;
}
int CommandList(SearchBlock* block) {
  return kCommandDone;
}
int CommandLoad(SearchBlock* block) {
  return kCommandDone;
}
int CommandName(SearchBlock* block) {
  return kCommandDone;
}
int CommandRead(SearchBlock* block) {
  return kCommandDone;
}
int CommandReadAppend(SearchBlock* block) {
  return kCommandDone;
}
