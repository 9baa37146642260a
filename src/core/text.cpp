/*
 * Fills fixed-size buffers with terminated text and reports whether all of it fit.
 */
#include "core/text.h"

#include <cstdio>
#include <cstring>

int CopyText(char* buffer, int size, const char* text) {
  if (size <= 0) return 0;
  size_t length = std::strlen(text);
  // One byte goes to the terminator: size 4 keeps "abc" of "abcd" and returns 0.
  size_t kept = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
  std::memcpy(buffer, text, kept);
  buffer[kept] = '\0';
  return kept == length;
}

int BuildFileName(char* buffer, int size, const char* directory, const char* name) {
  int length = std::snprintf(buffer, size, "%s/%s", directory, name);
  // A length equal to size is already cut, since the terminator needs a byte.
  if (length < 0 || length >= size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  return 1;
}
