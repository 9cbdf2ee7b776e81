#pragma once

#include <cstdint>

// Ticks to wait after a turn: 10, 20, 30, 40 or 50.
extern std::int32_t SwitchDelayTicks;
// Ticks counted since the last turn; counts up to SwitchDelayTicks.
extern std::int32_t TicksSinceTurn;
// Digit of the last probe sent, 1 to 9.
extern std::int32_t SequenceNumber;
// Byte the start read of the last full tick took; 0 when it took none.
extern unsigned char CurrentEcho;
// Byte the end read of the last full tick took; 0 when it took none.
extern unsigned char PreviousEcho;
// True when the last tick that got past the port checks was a counting tick.
extern bool LastTickCounted;

// What a page turn needs of the window: the page-turn key.
class PageTurnKey
{
public:
    virtual ~PageTurnKey() = default;
    // Delivers one Page Down press and its release to the focused window.
    virtual void pressPageDown() = 0;
};

// One tick of the 100 ms timer: counts the switch delay, or reads the echo,
// sends the next probe and reads again; the first of the two reads that takes
// a fresh echo turns the page.
void PageTurnTick(PageTurnKey &key);
