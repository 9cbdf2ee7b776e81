#pragma once

#include "formats/song.h"

#include <QString>

// The song as text in its own format, with its own line ends. Lines not
// edited since reading are written exactly as they were read, so a song
// neither edited nor transposed gives back the text it was read from. An
// edited ChordPro line writes its chords in brackets before their
// characters; an edited chords-over-lyrics line writes a chord line whose
// chords stand over their characters, a later chord moved right where two
// would touch, at least one space between them.
QString writeSong(const Song &song);

// The text of one line as its format writes it, without a line end; a
// chords-over-lyrics line with chords over a lyric is two lines, joined by
// lineEnd.
QString songLineText(const SongLine &line, SongFormat format, const QString &lineEnd);

// The chord line that puts chords over lyric, column by column (tabs in the
// lyric counted to the next multiple of eight).
QString chordLineFor(const QList<ChordAnchor> &chords, QStringView lyric);
