#include "driver/game.h"
#include "platform/platform.h"

// Every clock and time stamp of the engine comes from here; the value wraps
// with the millisecond counter.
unsigned int GetTimeCentiseconds() {
  return PlatformMilliseconds() / 10;
}
