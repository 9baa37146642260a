// The line tokenizer and the word buffers of the command split.
#include <cstring>

#include "driver/commands.h"

namespace {

char argument_storage[kArgumentBuffers][kArgumentSize];

char** PointArgumentBuffers(char** table) {
  for (int i = 0; i < kArgumentBuffers; i++) table[i] = argument_storage[i];
  return table;
}

}  // namespace

char* args[kArgumentBuffers];
int nargs;
// Runs during static initialization, so each args entry points at its own row of argument_storage
// before main begins.
static char** const args_ready = PointArgumentBuffers(args);

int SplitIntoArguments(const char* text, char** words, const char* delimiters, int capacity) {
  if (capacity > kMaxArguments) capacity = kMaxArguments;
  if (capacity < 0) capacity = 0;
  char line[kMaxLineText + 1];
  std::strncpy(line, text, kMaxLineText);
  line[kMaxLineText] = '\0';
  // Empties every word up to the capacity first, so a handler may compare args[3] even when fewer
  // words came and finds an empty string there.
  for (int i = 0; i < capacity; i++) words[i][0] = '\0';

  int count = 0;
  char* at = line;
  while (count < capacity) {
    at += std::strspn(at, delimiters);
    if (*at == '\0') break;
    size_t length = std::strcspn(at, delimiters);
    size_t kept = length < kArgumentSize - 1 ? length : kArgumentSize - 1;
    std::memcpy(words[count], at, kept);
    words[count][kept] = '\0';
    count++;
    // Moves past the whole word even when it was cut to fit, so its tail is not taken as the next
    // word.
    at += length;
  }
  return count;
}

int SplitCommandLine(const char* line) {
  int slashes = 0;
  for (const char* c = line; *c != '\0'; c++) slashes += *c == '/';
  // The board part of a FEN has seven slashes and must stay one word; with fewer, "a/b" splits in
  // two.
  nargs = SplitIntoArguments(line, args, slashes >= 7 ? " \t;=" : " \t;=/");
  return nargs;
}
