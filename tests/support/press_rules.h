#pragma once

#include <QList>

#include <algorithm>

// What a run's page turns owe the presses, shared by the judges of the
// simulated line and of the real gig on a pty. Ticks are numbered from 1;
// `turnTicks` lists the ticks that turned a page, in order.

// The first turn from tick `sentTick` on, or -1 when none came.
inline int firstTurnFrom(const QList<int> &turnTicks, int sentTick)
{
    const auto at = std::lower_bound(turnTicks.begin(), turnTicks.end(), sentTick);
    return at == turnTicks.end() ? -1 : *at;
}

// A whole probe sent in tick `sentTick` whose echo came back in tick
// `echoTick` is answered by a turn from its own tick on, at most two ticks
// after the echo's.
inline bool probeAnswered(const QList<int> &turnTicks, int sentTick, int echoTick)
{
    const int turn = firstTurnFrom(turnTicks, sentTick);
    return turn >= 0 && turn <= echoTick + 2;
}

// Two turns of one held press come the delay and one or two ticks apart:
// the first or the second probe after the delay turns.
inline bool heldGapAllowed(int gap, int delayTicks)
{
    return gap == delayTicks + 1 || gap == delayTicks + 2;
}
