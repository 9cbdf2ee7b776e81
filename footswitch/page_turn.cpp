#include "footswitch/page_turn.h"

std::int32_t SwitchDelayTicks = 30;
std::int32_t TicksSinceTurn = 50;
std::int32_t SequenceNumber = 0;
unsigned char CurrentEcho = '0';
unsigned char PreviousEcho = '0';
