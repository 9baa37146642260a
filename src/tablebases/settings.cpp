/*
 * Defines the shared tablebase settings with their start values.
 */
#include "tablebases/settings.h"

char tablebase_path[kTablebasePathSize] = "./TB";
int tablebase_piece_limit;
int tablebase_memory_used;
int tablebases_enabled;
// Enough for 126 cache slots of 8260 bytes.
size_t cache_size = 1048576;
void* cache_memory;
