#pragma once

#include <QtGlobal>

#include <limits>

// Paces a held page key as the foot switch held down is paced: its fresh
// press turns a page at once, its auto-repeats turn at most one more page per
// switch delay, counted from the last page it turned.
class HeldKeyPace
{
public:
    // True when this press may turn a page at `now` (milliseconds), given
    // the switch delay; a press that turns starts the delay again.
    bool allows(bool autoRepeat, qint64 now, qint64 delay)
    {
        if (autoRepeat && now - lastTurn_ < delay)
            return false;
        lastTurn_ = now;
        return true;
    }

private:
    qint64 lastTurn_ = std::numeric_limits<qint64>::min() / 2;
};
