// Console colour as ANSI codes. The codes go to the terminal only: never into
// a redirected standard output, and never into the log.
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

void PlatformConsoleColour(int highlight) {
  if (isatty(fileno(stdout)) != 1) return;
  // Black on white for highlighted text; normal restores the terminal's colours.
  std::fputs(highlight ? "\033[30;47m" : "\033[0m", stdout);
  std::fflush(stdout);
}
