/*
 * Holds the shared record's pointer and an exit that first flags threads to stop, if the record
 * exists.
 */
#include "core/records.h"

#include <cstdio>
#include <cstdlib>

SharedState* shared;

void StopSearchAndExit(int code) {
  if (shared) {
    shared->abort_search = 1;
    shared->quit_threads = 1;
  }
  std::fflush(stdout);
  std::exit(code);
}
