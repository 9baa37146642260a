// Test suites: files of positions searched one by one, the move found judged
// against the listed solutions, with a summary at the end.
#pragma once

// Runs a test file (first line holding "title": title, command and solution
// lines up to "end") or, for any other file, an EPD file of positions with
// "bm" or "am" operations.
void RunTestFile(const char* name);
// Runs an EPD file of positions with "bm" or "am" and optional "id" operations.
void RunEpdTestFile(const char* name);
