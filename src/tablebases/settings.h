// The tablebase settings made by the "egtb", "tbpath" and "cache" commands,
// read by the registration, the probe of the search and the line display.
#pragma once

#include <cstddef>

constexpr int kTablebasePathSize = 128;
extern char tablebase_path[kTablebasePathSize];  // "tbpath": the directory list ("./TB")
extern int tablebase_piece_limit;  // the search probes positions with at most this many men
extern int tablebase_memory_used;  // decoder memory counted by the last registration
extern int tablebases_enabled;     // set once "egtb" or "tbpath" found tables
// The block cache's memory: a heap buffer the commands own and hand to the
// cache; null until allocated.
extern size_t cache_size;  // bytes (1,048,576)
extern void* cache_memory;
