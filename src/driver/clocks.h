// Clocks and time controls.
#pragma once

// Clocks (clocks.cpp). ParseClockText reads digits and colons ("1:30" is
// 90); ChargeClock charges used centiseconds to the engine (side 0) or the
// opponent (side not 0), with the time-control refill and the increment.
int ParseClockText(const char* text);
void ChargeClock(int used, int side);
