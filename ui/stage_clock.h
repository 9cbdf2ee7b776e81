#pragma once

#include <QtGlobal>

// Milliseconds on a steady clock, for what the player's timing decides: how
// long a held key waits between pages, how long a cue shows before a step
// changes the song.
qint64 stageMilliseconds();

// The switch delay (Switch Delay menu) in milliseconds.
qint64 switchDelayMilliseconds();
