/*
 * Supplies the time and the delay that stage timing is measured with, from a replaceable clock.
 */
#include "ui/stage_clock.h"

#include "footswitch/page_turn.h"
#include "ui/stage_clock_testing.h"

#include <QElapsedTimer>

namespace {

std::function<qint64()> testClock;

} // namespace

qint64 stageMilliseconds()
{
    if (testClock)
        return testClock();
    // The timer starts at the first call that reaches it, so only differences between readings
    // carry meaning.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

qint64 switchDelayMilliseconds()
{
    // The detector counts the delay in ticks of 100 ms.
    return qint64(SwitchDelayTicks) * 100;
}

void setStageClockForTesting(std::function<qint64()> clock)
{
    testClock = std::move(clock);
}
