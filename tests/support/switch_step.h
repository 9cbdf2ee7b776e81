#pragma once

#include "support/pty_switch.h"

#include <QTest>

// One step on the switch: closed for `ms`, then held on until a whole probe
// has crossed the contact and come back, as any step long enough to span a
// tick does on stage. The test's own thread times the press and runs the
// window's ticks: when a loaded machine stalls it, the tick that fell due
// inside the press runs only after the stall, and a release on the clock
// alone would then come before that tick's probe ever went out. False when no
// probe came back within `limitMs` (the switch was released anyway).
inline bool stepOnSwitch(PtySwitch &pty, int ms, int limitMs = 3'000)
{
    pty.press();
    QTest::qWait(ms);
    const bool whole = QTest::qWaitFor([&] { return pty.wholeProbeInLastPress(); }, limitMs);
    pty.release();
    return whole;
}
