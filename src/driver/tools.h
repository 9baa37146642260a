// The tools built on the engine: perft, the benchmark and analysis mode.
#pragma once

#include <cstdint>

struct SearchBlock;

// Leaf positions counted by CountPerftNodes since "perft" zeroed it.
extern uint64_t perft_count;
// Adds to perft_count the legal move sequences of `depth` moves from the
// block's position at ply with side to move.
void CountPerftNodes(SearchBlock* block, int ply, int depth, int side);

// The benchmark: six positions searched to fixed depths; a new game follows.
void RunBenchmark();
// Nodes per second of the benchmark: by whole seconds, or from the
// centiseconds when the run took less than a second (never divided by 0).
uint64_t BenchmarkSpeed(uint64_t nodes, int64_t centiseconds);
// Moves per second of a timed part; a part timed at 0 ms counts as 1 ms.
int64_t MovesPerSecond(int64_t moves, uint32_t milliseconds);

// The analysis loop: searches the game position until "exit" or the end of
// input, taking moves, take-backs and commands between searches.
void RunAnalyzeMode();
