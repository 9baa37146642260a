// The table writer of tbgen: a solved material's plain files, numbered by the
// engine's catalogue and index functions.
#pragma once

#include <cstdint>
#include <string>

#include "tbsolve.h"

// The stored byte of a value: a win in n moves 127 - n, a loss in n moves
// (0 = mated now) n - 126, a draw 0.
int8_t StoredByte(tbsolve::Outcome o);

// Solves the catalogue table `name` and writes its files (name.nbw, and
// name.nbb unless both sides are alike) into directory; prints one line per
// file with its entry count, its positions and its longest win. Checks every
// index against the entry count and that positions sharing an index share
// their value. 0 on success, 1 with a message on standard error.
int GenerateTableFiles(tbsolve::Solver& solver, const char* directory, const std::string& name);
