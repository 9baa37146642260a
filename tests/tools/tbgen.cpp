// tbgen DIR MATERIAL...: solves each material (a catalogue name such as kqk or
// kpkp) and writes its plain table files into DIR, numbered by the engine's
// own index functions. One byte per entry: a win in n moves is 127 - n, a loss
// in n moves (0 = mated now) n - 126, a draw 0, an entry no position uses 127.
#include <cstdio>

#include "tbwrite.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tbgen DIR MATERIAL...\n");
    return 2;
  }
  tbsolve::Solver solver;
  for (int a = 2; a < argc; a++)
    if (GenerateTableFiles(solver, argv[1], argv[a]) != 0) return 1;
  return 0;
}
