// The millisecond clock every time stamp of the engine comes from.
#include <time.h>

#include "platform/platform.h"

uint32_t PlatformMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}
