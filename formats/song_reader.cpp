/*
 * Turns song text into a Song and decides which of the two formats the text is in. Text is first
 * cut into lines that carry their own line ends. The chords-over-lyrics reader then joins a chord
 * line with the lyric under it and converts columns to character positions; the ChordPro reader
 * sorts lines into directives, comments, tab lines and bracketed lyrics. Both keep the characters
 * they consumed in source and lineEnd, which lets writeSong give an unedited song back unchanged.
 * Format detection runs the same directive and bracket scanners as the ChordPro reader.
 */
#include "formats/song_reader.h"

#include <array>
#include <utility>

namespace {

// Must equal the width song_writer.cpp counts with: if the two differed, a chord over a lyric with
// tabs would be written over one character and read back over another.
constexpr int tabWidth = 8;

// Views into the caller's text, valid while that text lives. The readers copy what they keep into
// QStrings, so a Song does not depend on it.
struct RawLine
{
    QStringView text;
    QStringView end;
};

// The lines of text with the line end after each; a last line without one
// is a line too, an empty text none.
QList<RawLine> splitLines(QStringView text)
{
    QList<RawLine> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const QChar c = text[at];
        if (c != u'\n' && c != u'\r')
            continue;
        // "\r\n" is one line end of two characters; a "\r" followed by anything else ends the line
        // alone.
        const qsizetype endLength = c == u'\r' && at + 1 < size && text[at + 1] == u'\n' ? 2 : 1;
        lines.append({text.sliced(start, at - start), text.sliced(at, endLength)});
        // The loop's own ++at steps over one character, so this adds the second of a pair. In
        // "a\r\nb" the end is found at 1, at becomes 2, start 3, and the loop goes on at 3.
        at += endLength - 1;
        start = at + 1;
    }
    // A final line end starts no further line: "a\n" is one line, "a\n\n" is two, the second
    // empty.
    if (start < size)
        lines.append({text.sliced(start), {}});
    return lines;
}

// The song's line end is the first one found in the text, even when later lines use another;
// without any, the default of Song stays.
Song newSong(SongFormat format, const QList<RawLine> &lines)
{
    Song song;
    song.format = format;
    for (const RawLine &line : lines) {
        if (!line.end.isEmpty()) {
            song.lineEnd = line.end.toString();
            break;
        }
    }
    song.lines.reserve(lines.size());
    return song;
}

// Takes the line as it stands, brackets included. It also serves tab lines, and comments once the
// caller has changed the kind.
SongLine lyricLine(QStringView text, QStringView end)
{
    SongLine line;
    line.text = text.toString();
    line.source = line.text;
    line.lineEnd = end.toString();
    return line;
}

// The positions in lyric under the given columns, ascending: the character
// whose column span holds the column, or past the end as many characters as
// the column is past the lyric's width.
void anchorByColumns(const QList<ChordLineWord> &words, QStringView lyric, QList<ChordAnchor> &out)
{
    // index and column carry over from word to word, so the lyric is walked once. This relies on
    // the words coming by ascending column.
    qsizetype index = 0;
    int column = 0; // where lyric[index] starts
    for (const ChordLineWord &word : words) {
        while (index < lyric.size()) {
            // A tab reaches to the next multiple of eight, so a chord over any of its columns
            // belongs to the tab. With lyric "\tHi", column 3 gives position 0 (the tab spans 0 to
            // 7) and column 9 gives position 2, the "i".
            const int next = lyric[index] == u'\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
            if (word.column < next)
                break;
            column = next;
            ++index;
        }
        // Past the end, column is the lyric's full width. For "Hi" and a word at column 5 the
        // position is 2 + (5 - 2) = 5, three spaces after the text.
        const int position = index < lyric.size() ? int(index) : int(index) + (word.column - column);
        out.append({position, word.text});
    }
}

struct DirectiveName
{
    const char16_t *name;
    Directive directive;
};

// Matched by directiveNamed without regard to case. The array size must follow the entries: one
// left short would end in a null name that stands for Directive::None.
constexpr std::array<DirectiveName, 33> directiveNames = {{
    {u"title", Directive::Title},
    {u"t", Directive::Title},
    {u"subtitle", Directive::Subtitle},
    {u"st", Directive::Subtitle},
    {u"artist", Directive::Artist},
    {u"key", Directive::Key},
    {u"capo", Directive::Capo},
    {u"tempo", Directive::Tempo},
    {u"comment", Directive::Comment},
    {u"c", Directive::Comment},
    {u"comment_italic", Directive::Comment},
    {u"ci", Directive::Comment},
    {u"comment_box", Directive::Comment},
    {u"cb", Directive::Comment},
    {u"highlight", Directive::Comment},
    {u"chorus", Directive::Chorus},
    {u"start_of_chorus", Directive::StartOfChorus},
    {u"soc", Directive::StartOfChorus},
    {u"end_of_chorus", Directive::EndOfChorus},
    {u"eoc", Directive::EndOfChorus},
    {u"start_of_verse", Directive::StartOfVerse},
    {u"sov", Directive::StartOfVerse},
    {u"end_of_verse", Directive::EndOfVerse},
    {u"eov", Directive::EndOfVerse},
    {u"start_of_bridge", Directive::StartOfBridge},
    {u"sob", Directive::StartOfBridge},
    {u"end_of_bridge", Directive::EndOfBridge},
    {u"eob", Directive::EndOfBridge},
    {u"start_of_tab", Directive::StartOfTab},
    {u"sot", Directive::StartOfTab},
    {u"end_of_tab", Directive::EndOfTab},
    {u"eot", Directive::EndOfTab},
    {u"meta", Directive::Unknown},
}};

bool isSectionStart(Directive directive)
{
    return directive == Directive::StartOfChorus || directive == Directive::StartOfVerse
           || directive == Directive::StartOfBridge || directive == Directive::StartOfTab;
}

// A ChordPro section's label: "{soc: Chorus 2}" or "{soc label="Chorus 2"}".
QString sectionLabel(QStringView value)
{
    // A value without the prefix is the label itself. With it, the six characters of "label=" go
    // first, then one matching pair of quotes.
    if (!value.startsWith(u"label=", Qt::CaseInsensitive))
        return value.toString();
    value = value.sliced(6).trimmed();
    // The size test keeps a lone quote, which is both front and back, from being taken for a pair.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.toString();
}

// A line that is one directive, "{name}", "{name: value}" or "{name value}";
// nullopt for any other line (an unclosed brace among them).
std::optional<SongLine> directiveLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.size() < 3 || trimmed.front() != u'{' || trimmed.back() != u'}')
        return std::nullopt;
    const QStringView inner = trimmed.sliced(1, trimmed.size() - 2).trimmed();
    qsizetype end = 0;
    // A name is cut off at 64 characters. A longer one then has a name character where a colon or
    // space is required, so the line is refused below.
    while (end < inner.size() && end < 64
           && (inner[end].isLetterOrNumber() || inner[end] == u'_' || inner[end] == u'-'))
        ++end;
    // The end test has to come first: for "{ }" inner is empty and has no front character.
    if (end == 0 || !inner.front().isLetter())
        return std::nullopt;
    QStringView value = inner.sliced(end);
    if (!value.isEmpty() && value.front() != u':' && !value.front().isSpace())
        return std::nullopt;
    value = value.trimmed();
    // Trimming before this test lets "{title : x}" work like "{title: x}". One colon is removed; a
    // second one belongs to the value.
    if (value.startsWith(u':'))
        value = value.sliced(1).trimmed();
    // "{c: a} {c: b}" starts and ends with the right braces but leaves "a} {c: b" as its value, so
    // it is not one directive.
    if (value.contains(u'{') || value.contains(u'}'))
        return std::nullopt;
    // source and lineEnd stay empty here; readChordPro fills them in, since this function does not
    // see the line end.
    SongLine out;
    out.kind = SongLine::Kind::Directive;
    out.name = inner.sliced(0, end).toString();
    out.directive = directiveNamed(out.name);
    out.text = isSectionStart(out.directive) ? sectionLabel(value) : value.toString();
    return out;
}

// Calls chord(content start, content end) for each bracket pair holding a
// chord and text(start, end) for the text between them. A bracket that is
// not closed before the next "[" or the end of the line is text: each
// character is looked at a bounded number of times.
template<typename Text, typename Chord>
void scanBrackets(QStringView line, Text text, Chord chord)
{
    qsizetype at = 0;
    qsizetype textStart = 0;
    const qsizetype size = line.size();
    while (at < size) {
        if (line[at] != u'[') {
            ++at;
            continue;
        }
        qsizetype close = at + 1;
        while (close < size && line[close] != u']' && line[close] != u'[')
            ++close;
        // Scanning resumes at the new "[" itself, which may open a chord: in "[a[G]" the "[a" is
        // text and [G] is a chord.
        if (close == size || line[close] == u'[') {
            at = close;
            continue;
        }
        const QStringView content = line.sliced(at + 1, close - at - 1).trimmed();
        // The text before the bracket is reported first, so the caller knows how long the lyric is
        // when the chord arrives. For a bracket without a chord textStart stays put, and the
        // bracket goes out with the next stretch of text.
        if (isChord(content) || isNoChordSign(content)) {
            text(textStart, at);
            chord(content);
            textStart = close + 1;
        }
        at = close + 1;
    }
    text(textStart, size);
}

// A chord's position is the length of the lyric gathered so far: "Oh [G]my" gives "Oh my" with G
// at 3. Chords in adjacent brackets share one position, in their written order.
SongLine chordProLyricLine(QStringView line, QStringView end)
{
    SongLine out;
    out.source = line.toString();
    out.lineEnd = end.toString();
    scanBrackets(
        line, [&](qsizetype from, qsizetype to) { out.text += line.sliced(from, to - from); },
        [&](QStringView chord) { out.chords.append({int(out.text.size()), chord.toString()}); });
    return out;
}

} // namespace

bool isChordProFileName(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot followed by a slash belongs to a folder: "a.pro/song" has no suffix.
    if (dot < 0 || fileName.sliced(dot).contains(u'/'))
        return false;
    const QStringView suffix = fileName.sliced(dot + 1);
    for (QStringView name : {u"cho", u"chopro", u"chordpro", u"crd", u"pro"}) {
        if (suffix.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool hasChordProMarkup(QStringView text)
{
    for (const RawLine &line : splitLines(text)) {
        // Unknown directives do not count, so a plain text line such as "{foo}" does not turn the
        // file into ChordPro.
        if (const auto directive = directiveLine(line.text); directive && directive->directive != Directive::Unknown)
            return true;
        bool chord = false;
        scanBrackets(line.text, [](qsizetype, qsizetype) {}, [&](QStringView) { chord = true; });
        if (chord)
            return true;
    }
    return false;
}

SongFormat songFormatOf(QStringView fileName, QStringView text)
{
    return isChordProFileName(fileName) || hasChordProMarkup(text) ? SongFormat::ChordPro
                                                                   : SongFormat::ChordsOverLyrics;
}

Directive directiveNamed(QStringView name)
{
    for (const DirectiveName &entry : directiveNames) {
        if (name.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0)
            return entry.directive;
    }
    return Directive::Unknown;
}

Song readSong(QStringView text, SongFormat format)
{
    return format == SongFormat::ChordPro ? readChordPro(text) : readChordsOverLyrics(text);
}

Song readChordsOverLyrics(QStringView text)
{
    const QList<RawLine> lines = splitLines(text);
    Song song = newSong(SongFormat::ChordsOverLyrics, lines);
    // Whether each line is a chord line, decided once: a line is looked at as
    // the lyric under a chord line and as a chord line of its own.
    QList<bool> chordLine(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        chordLine[i] = isChordLine(lines[i].text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const RawLine &line = lines[i];
        if (!chordLine[i]) {
            song.lines.append(lyricLine(line.text, line.end));
            continue;
        }
        const QList<ChordLineWord> words = chordLineWords(line.text);
        // A blank line is not taken as the lyric: it stays a line of its own, and the chord line
        // above becomes chords-only.
        const bool overLyric = i + 1 < lines.size() && !chordLine[i + 1] && !lines[i + 1].text.trimmed().isEmpty();
        SongLine out;
        if (overLyric) {
            // Moves i past the lyric too, so the loop does not add it a second time.
            const RawLine &lyric = lines[++i];
            out.text = lyric.text.toString();
            // source spans both lines with the line end between them, while lineEnd holds the one
            // after the lyric; writeSong puts the two together again.
            out.source = line.text.toString();
            out.source += line.end;
            out.source += lyric.text;
            out.lineEnd = lyric.end.toString();
            anchorByColumns(words, lyric.text, out.chords);
        } else {
            // With no lyric the text stays empty and each position is simply the column: a word at
            // column 4 stands at position 4.
            out.source = line.text.toString();
            out.lineEnd = line.end.toString();
            for (const ChordLineWord &word : words)
                out.chords.append({word.column, word.text});
        }
        song.lines.append(std::move(out));
    }
    return song;
}

Song readChordPro(QStringView text)
{
    const QList<RawLine> lines = splitLines(text);
    Song song = newSong(SongFormat::ChordPro, lines);
    // Set from {sot} to {eot}, or to the end of the song when nothing closes the tab. Directives
    // are tested first, otherwise {eot} would be read as tab text.
    bool inTab = false;
    for (const RawLine &line : lines) {
        if (auto directive = directiveLine(line.text)) {
            directive->source = line.text.toString();
            directive->lineEnd = line.end.toString();
            if (directive->directive == Directive::StartOfTab)
                inTab = true;
            else if (directive->directive == Directive::EndOfTab)
                inTab = false;
            song.lines.append(std::move(*directive));
        } else if (line.text.startsWith(u'#')) {
            SongLine comment = lyricLine(line.text, line.end);
            comment.kind = SongLine::Kind::Comment;
            song.lines.append(std::move(comment));
        } else if (inTab) {
            // Brackets in a tab line are not searched for chords, so they stay in its text.
            song.lines.append(lyricLine(line.text, line.end));
        } else {
            song.lines.append(chordProLyricLine(line.text, line.end));
        }
    }
    return song;
}
