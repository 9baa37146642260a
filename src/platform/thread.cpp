// Thread creation and joining. The process may end while helper threads
// still wait for work; a helper sent away is joined, so that a new one never
// runs beside it.
#include <pthread.h>

#include <cstdint>

#include "platform/platform.h"

namespace {

struct ThreadStart {
  int (*entry)(int);
  int argument;
};

void* RunThreadStart(void* data) {
  ThreadStart start = *static_cast<ThreadStart*>(data);
  delete static_cast<ThreadStart*>(data);
  start.entry(start.argument);
  return nullptr;
}

}  // namespace

uintptr_t PlatformStartThread(int (*entry)(int), int argument) {
  ThreadStart* start = new ThreadStart{entry, argument};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return 0;
  }
  // The search recurses up to 64 plies with a move list per node: give the
  // helper the same room as a main thread usually has.
  pthread_attr_setstacksize(&attributes, 8u << 20);
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, RunThreadStart, start);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete start;
    return 0;
  }
  return static_cast<uintptr_t>(thread);
}

void PlatformJoinThread(uintptr_t handle) {
  if (handle == 0) return;
  pthread_join(static_cast<pthread_t>(handle), nullptr);
}
