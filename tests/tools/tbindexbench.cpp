// Speed of the index functions: tbindexbench TABLE SIDE CALLS numbers 4096
// random legal positions of the table side, then calls the side's index
// function CALLS times over them and prints a checksum. Timing it with CALLS
// and with 0 gives the cost of the calls alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tablebases/catalogue.h"
#include "tablebases/placement.h"
#include "tools/tb_positions.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage:  tbindexbench TABLE SIDE CALLS\n");
    return 2;
  }
  int table = 0;
  for (int n = 1; n <= kTableCount; ++n)
    if (strcmp(kTableNames[n], argv[1]) == 0) table = n;
  int side = atoi(argv[2]) != 0;
  uint64_t calls = strtoull(argv[3], nullptr, 10);
  if (table == 0) {
    fprintf(stderr, "no table %s\n", argv[1]);
    return 2;
  }
  BuildPlacementTables();
  std::mt19937 rng(1);
  std::vector<tbpositions::Man> men = tbpositions::MenOf(table);
  std::vector<tbpositions::Position> positions;
  for (int i = 0; i < 4096; ++i) positions.push_back(tbpositions::RandomLegal(rng, men, side));
  IndexFunction index = tablebase_catalogue[table].index_function[side];
  uint64_t sum = 0;
  for (uint64_t i = 0; i < calls; ++i) {
    const tbpositions::Position& p = positions[i & 4095];
    sum += index(p.list[0], p.list[1], kNoEnPassant, 0);
  }
  printf("%s side %d: %llu calls, checksum %llu\n", argv[1], side, (unsigned long long)calls,
         (unsigned long long)sum);
  return 0;
}
