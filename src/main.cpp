// Ostrak: start-up and the main loop.
#include <cstdio>

#include "driver/game.h"
#include "position/position.h"
#include "search/records.h"

int main(int argc, char** argv) {
  shared = static_cast<SharedState*>(AllocatePages(sizeof(SharedState)));
  shared->block[0] = static_cast<SearchBlock*>(AllocatePages(sizeof(SearchBlock)));
  ResetGameDefaults();
  InitializeZeroMasks();
  ClearThreadLocks();
  BuildSquareMasks();
  GenerateHashKeys();
  BuildAttackTables();
  BuildRegionMasks();
  BuildPawnRaceMasks();
  SetInitialPosition(&shared->block[0]->ply_state[0]);
  ClearHistoryTables();
  PrintMasked(128, "\nOstrak v%s (%d cpus)\n\n", version_text,
              shared->max_threads > 1 ? shared->max_threads : 1);
  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
  }
  StopSearchAndExit(0);
}
