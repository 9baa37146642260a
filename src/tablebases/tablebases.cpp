// Endgame tablebases. No table is registered in this form (the piece limit
// stays 0), so every probe misses.
#include "tablebases/tablebases.h"

int ProbeEndgameTablebase(SearchBlock* block, int ply, int wtm, int* value) {
  return 0;
}
