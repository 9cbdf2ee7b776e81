/*
 * Builds numbered verse text for tests, with line breaks between lines but none at the end.
 */
#include "long_song.h"

#include <QStringList>

QString longSong(int lines, const QString &lineBreak)
{
    QStringList verses;
    for (int i = 1; i <= lines; ++i)
        verses << QStringLiteral("Verse line %1: la la la, the chords go round and round").arg(i);
    return verses.join(lineBreak);
}
