#pragma once

#include <QString>

// A song of `lines` numbered verse lines ("Verse line 1: ..."), far longer
// than one page of the pane, its lines ended by `lineBreak`.
QString longSong(int lines, const QString &lineBreak);
