#pragma once

#include <cstdint>

// Ticks to wait after a turn: 10, 20, 30, 40 or 50.
extern std::int32_t SwitchDelayTicks;
// Ticks counted since the last turn; counts up to SwitchDelayTicks.
extern std::int32_t TicksSinceTurn;
// Digit of the last probe sent, 1 to 9.
extern std::int32_t SequenceNumber;
// Byte read at the start of the last full tick.
extern unsigned char CurrentEcho;
// Byte read at the end of the last full tick.
extern unsigned char PreviousEcho;
