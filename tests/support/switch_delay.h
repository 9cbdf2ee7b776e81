#pragma once

#include "footswitch/page_turn.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Waits, by the window's own ticks and not by the clock, until the switch
// delay after the last turn has been counted out and `moreTicks` further
// ticks of `timer` have run: a second turn the switch did not ask for would
// have come by then. A loaded machine fires the ticks late; a fixed sleep
// would then end inside the delay. False when the ticks stop coming
// (`limitMs` of real time, only ever reached when something is wrong).
inline bool waitOutSwitchDelay(QTimer *timer, int moreTicks, int limitMs = 20'000)
{
    if (!QTest::qWaitFor([] { return TicksSinceTurn >= SwitchDelayTicks; }, limitMs))
        return false;
    QSignalSpy ticks(timer, &QTimer::timeout);
    return QTest::qWaitFor([&] { return ticks.size() >= moreTicks; }, limitMs);
}
