/*
 * Writes a Song back as text, line by line. A line not marked edited goes out from its source; an
 * edited one is rebuilt from its fields, as a directive, a comment, bracketed lyrics or a chord
 * line over its lyric. Chord lines are laid out by the reverse of the reader's walk from columns
 * to positions, so both must count tabs alike.
 */
#include "formats/song_writer.h"

namespace {

constexpr int tabWidth = 8;

QString chordProLyric(const SongLine &line)
{
    QString out;
    out.reserve(line.text.size() + line.chords.size() * 4);
    const qsizetype length = line.text.size();
    qsizetype at = 0; // the position reached, spaces past the lyric's end included
    for (const ChordAnchor &chord : line.chords) {
        // A negative position counts as the start of the lyric.
        const qsizetype position = qMax<qsizetype>(chord.position, 0);
        if (position > at) {
            if (at < length)
                out += QStringView(line.text).sliced(at, qMin(position, length) - at);
            // With text "Hi" and a chord at 5, "Hi" is followed by 5 - 2 = 3 spaces, giving "Hi
            // [G]". A next chord at 7 adds 2 more, counted from the last chord. Read back, these
            // spaces are part of the lyric.
            if (position > length)
                out += QString(position - qMax(at, length), u' ');
            at = position;
        }
        out += u'[' + chord.text + u']';
    }
    if (at < length)
        out += QStringView(line.text).sliced(at);
    return out;
}

QString directiveText(const SongLine &line)
{
    // A directive without a name is written as a comment. A section label always follows a colon
    // here, even if it was read from label="...".
    const QString name = line.name.isEmpty() ? QStringLiteral("comment") : line.name;
    if (line.text.isEmpty())
        return u'{' + name + u'}';
    return u'{' + name + QStringLiteral(": ") + line.text + u'}';
}

} // namespace

QString chordLineFor(const QList<ChordAnchor> &chords, QStringView lyric)
{
    QString out;
    qsizetype index = 0;
    int column = 0; // where lyric[index] starts
    int free = 0;   // the first column a chord may take
    for (const ChordAnchor &chord : chords) {
        // Chords come by ascending position, so the walk along the lyric
        // never goes back.
        while (index < lyric.size() && index < chord.position) {
            column = lyric[index] == u'\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
            ++index;
        }
        const int wanted = column + qMax(0, chord.position - int(index));
        // A chord pushed right by its neighbour loses its exact place: Am7 at 0 and G at 2 give
        // "Am7 G", with G at column 4.
        const int at = qMax(wanted, free);
        out += QString(at - out.size(), u' ');
        out += chord.text;
        free = int(out.size()) + 1;
    }
    return out;
}

QString songLineText(const SongLine &line, SongFormat format, const QString &lineEnd)
{
    switch (line.kind) {
    case SongLine::Kind::Comment:
        return line.text;
    case SongLine::Kind::Directive:
        return directiveText(line);
    case SongLine::Kind::Lyric:
        break;
    }
    if (format == SongFormat::ChordPro)
        return chordProLyric(line);
    // Without chords no chord line is written, so a pair that lost its chords becomes one line.
    if (line.chords.isEmpty())
        return line.text;
    const QString chords = chordLineFor(line.chords, line.text);
    return line.text.isEmpty() ? chords : chords + lineEnd + line.text;
}

namespace {

// The line end between a chord line and the lyric line under it: the one the
// file had there, else the line's own, else the song's.
QString innerLineEnd(const SongLine &line, const QString &songLineEnd)
{
    // A break inside source exists where a chord line and its lyric were read as a pair; the first
    // one found is the break between them.
    for (qsizetype i = 0; i < line.source.size(); ++i) {
        const QChar ch = line.source.at(i);
        if (ch == u'\n')
            return QStringLiteral("\n");
        if (ch == u'\r')
            return i + 1 < line.source.size() && line.source.at(i + 1) == u'\n' ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    return line.lineEnd.isEmpty() ? songLineEnd : line.lineEnd;
}

} // namespace

QString writeSong(const Song &song)
{
    QString out;
    for (qsizetype i = 0; i < song.lines.size(); ++i) {
        const SongLine &line = song.lines[i];
        out += line.edited ? songLineText(line, song.format, innerLineEnd(line, song.lineEnd)) : line.source;
        // A line without its own end, such as a former last line, gets the song's once another
        // follows. The last line gets nothing added, so a file without a final line end keeps that
        // form.
        if (i + 1 < song.lines.size())
            out += line.lineEnd.isEmpty() ? song.lineEnd : line.lineEnd;
        else
            out += line.lineEnd;
    }
    return out;
}
