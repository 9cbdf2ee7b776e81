#pragma once

#include <QtGlobal>

#include <functional>

// Replaces the stage clock; an empty function restores the steady clock.
void setStageClockForTesting(std::function<qint64()> clock);
