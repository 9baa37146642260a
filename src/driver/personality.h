// Listing, changing, saving and loading the evaluation terms, and the
// personality files that hold them with the search settings.
#pragma once

#include <cstdint>

// Prints an array of size values (size > 0), or a piece/square table
// (size < 0) as a board, rank 8 at the top.
void PrintSquareValues(const int32_t* values, int size);

// Deepest nesting of personality files that load one another; a deeper load
// is refused, so a file that loads itself cannot recurse without end.
constexpr int kMaxPersonalityNesting = 8;
