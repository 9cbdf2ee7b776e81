#pragma once

#include "footswitch/serial_link.h"

// Stands in for the window's tick timer: remembers whether the serial link
// left the ticks running, and never fires.
class FakeTickTimer final : public TickTimerControl
{
public:
    void stopTicks() override { running = false; }
    void enableTicks() override { running = true; }
    bool running = true;
};
