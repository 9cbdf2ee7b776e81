#pragma once

#include <cstdint>

class EchoJudge;

// What tests and benches may set in the detector's state beyond what the
// program's own operations in page_turn.h set. The program never calls these.

// Sets the ticks counted since the last turn, as if that many counting ticks
// had passed: puts the detector in the middle of a switch delay, or keeps it
// out of one so that every tick is a full tick.
void setTicksSinceTurnForTesting(std::int32_t ticks);

// Makes PageTurnTick ask `judge` (not owned) instead of the program's own;
// null gives the program's own back. Lets a bench run earlier rules on the
// same serial I/O.
void setEchoJudgeForTesting(EchoJudge *judge);
