// Text helpers for the fixed-size buffers of names and paths.
#pragma once

// Copies text into a buffer of size bytes. Returns 1, or 0 when the text had
// to be cut to fit.
int CopyText(char* buffer, int size, const char* text);
// Builds "directory/name" into a buffer of size bytes. Returns 1, or 0 and an
// empty buffer when the name does not fit.
int BuildFileName(char* buffer, int size, const char* directory, const char* name);
