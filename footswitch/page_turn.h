#pragma once

#include <cstdint>

// The detector's state, read-only outside page_turn.cpp: only the functions
// below change it (tests may also set what page_turn_testing.h names).

// Ticks to wait after a turn: 10, 20, 30, 40 or 50.
extern const std::int32_t &SwitchDelayTicks;
// Ticks counted since the last turn; counts up to SwitchDelayTicks.
extern const std::int32_t &TicksSinceTurn;
// Digit of the last probe sent, 1 to 9.
extern const std::int32_t &SequenceNumber;
// Byte the start read of the last full tick took; 0 when it took none.
extern const unsigned char &CurrentEcho;
// Byte the end read of the last full tick took; 0 when it took none.
extern const unsigned char &PreviousEcho;
// True when the last tick that got past the port checks was a counting tick.
extern const bool &LastTickCounted;

// What a page turn needs of the window: the page-turn keys.
class PageTurnKey
{
public:
    virtual ~PageTurnKey() = default;
    // Turns one page forward: a Page Down press and its release.
    virtual void pressPageDown() = 0;
    // Turns one page back: a Page Up press and its release.
    virtual void pressPageUp() = 0;
};

// Sets the switch delay: ten ticks for each second, 1 to 5 seconds.
void setSwitchDelaySeconds(int seconds);

// The start-up step: opens the chosen port and sends the start-up probe
// (StartUpPortOpen); then PreviousEcho is '5', so the echo of that probe
// turns no page.
void PageTurnStartUp();

// Puts the detector's state back to its start values: a 3 s switch delay
// already counted out, no sequence and no echo yet.
void resetPageTurn();

// One tick of the 100 ms timer: counts the switch delay, or reads, empties the
// receive queue, sends the next probe and reads again. Only the echo of a
// probe turns the page: the digit of the last full tick's probe at the first
// read, confirmed at once by the '^' behind it, or the digit of this tick's
// probe at the second read; and only when, of the two first reads before it,
// at most one took a byte no probe put on the line (after one such read the
// second read's digit waits for its '^' at the next tick).
void PageTurnTick(PageTurnKey &key);
