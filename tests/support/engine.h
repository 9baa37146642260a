// Start-up for the test programs: the shared records and the start-up tables,
// built once per test program as the engine builds them.
#pragma once

#include <string>

#include "core/records.h"
#include "position/position.h"

void SetUpEngineForTests();

// Sets up the root block from a FEN text; returns the side to move.
int SetUpFen(const std::string& fen);

// How many times part occurs in text (overlapping occurrences count).
int CountOccurrences(const std::string& text, const std::string& part);

// Path of a file under tests/data.
std::string TestDataPath(const std::string& name);
