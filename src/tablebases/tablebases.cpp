// Endgame tablebases. No table is registered in this form (the piece limit
// stays 0), so every probe misses.
#include "tablebases/tablebases.h"

#include "driver/game.h"

int ProbeEndgameTablebase(SearchBlock* block, int ply, int wtm, int* value) {
  return 0;
}

// No table files are read in this form: registration finds nothing, and with
// nothing registered there is never a table line to print.
int RegisterTablebases(const char* path_list) {
  tablebase_memory_used = 0;
  return 0;
}

// SizeBlockCache is the block cache's (tablebases/cache).

void PrintTablebaseLine(SearchBlock* root, int wtm) {}
