#include "formats/chord_document.h"

#include "formats/song_writer.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <map>

namespace {

// How much larger the heading is than the lyrics, in the steps rich text
// uses for "larger" (each about a fifth more).
constexpr int headingSizeSteps = 2;

QTextCharFormat lineFormat(ShownLine::Kind kind)
{
    QTextCharFormat format;
    switch (kind) {
    case ShownLine::Kind::Heading:
        format.setFontWeight(QFont::Bold);
        format.setProperty(QTextFormat::FontSizeAdjustment, headingSizeSteps);
        break;
    case ShownLine::Kind::Note:
        format.setFontItalic(true);
        break;
    case ShownLine::Kind::SectionLabel:
        format.setFontItalic(true);
        format.setFontWeight(QFont::Bold);
        break;
    case ShownLine::Kind::Tab:
        format.setFontFixedPitch(true);
        format.setFontFamilies(QStringList{QStringLiteral("monospace")});
        format.setFontStyleHint(QFont::Monospace);
        break;
    case ShownLine::Kind::Lyric:
    case ShownLine::Kind::ChordsOnly:
    case ShownLine::Kind::Subheading:
        break;
    }
    return format;
}

QTextBlockFormat blockFormat(const ShownLine &line, int sourceLine)
{
    QTextBlockFormat format;
    format.setProperty(ChordProperty::SourceLine, sourceLine);
    format.setProperty(ChordProperty::LineKind, int(line.kind));
    format.setProperty(ChordProperty::Section, int(line.section));
    if (line.section != SongSection::None)
        format.setIndent(1);
    return format;
}

// Inserts a line's text with its chords on their characters, padding spaces
// after the text where chords stand past its end.
void insertLine(QTextCursor &cursor, const ShownLine &line, const QTextCharFormat &base, int &nextId)
{
    const QString &text = line.text;
    const qsizetype length = text.size();
    // Chords by position, several at one position kept in their order.
    std::map<qsizetype, QStringList> byPosition;
    for (const ChordAnchor &chord : line.chords)
        byPosition[qMax(chord.position, 0)].append(chord.text);
    QTextCharFormat padding = base;
    padding.setProperty(ChordProperty::Padding, true);
    qsizetype at = 0;
    for (const auto &[position, chords] : byPosition) {
        if (position > at && at < length)
            cursor.insertText(text.sliced(at, qMin(position, length) - at), base);
        if (position > length && position > at)
            cursor.insertText(QString(position - qMax(at, length), u' '), padding);
        QTextCharFormat format = position < length ? base : padding;
        format.setProperty(ChordProperty::Chords, chords);
        format.setProperty(ChordProperty::ChordId, nextId++);
        const QString character = position < length ? QString(text[position]) : QStringLiteral(" ");
        format.setProperty(ChordProperty::ChordCharacter, character);
        cursor.insertText(character, format);
        at = position + 1;
    }
    if (at < length)
        cursor.insertText(text.sliced(at), base);
}

// A block's text and chords as read back: padding spaces at its end left
// out, the chords of a run of characters with one anchor number taken once.
struct BlockContent
{
    QString text;
    QList<ChordAnchor> chords;
};

BlockContent readBlock(const QTextBlock &block)
{
    BlockContent out;
    out.text = block.text();
    const int start = block.position();
    int previousId = 0;
    qsizetype textEnd = 0; // past the last character that is not padding
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const int from = fragment.position() - start;
        const int to = from + fragment.length();
        const bool chorded = format.hasProperty(ChordProperty::Chords);
        const int id = chorded ? format.intProperty(ChordProperty::ChordId) : 0;
        if (chorded && (id == 0 || id != previousId)) {
            const QString character = format.stringProperty(ChordProperty::ChordCharacter);
            const qsizetype found = character.size() == 1 ? fragment.text().indexOf(character[0]) : -1;
            const int at = from + int(qMax<qsizetype>(found, 0));
            for (const QString &chord : format.property(ChordProperty::Chords).toStringList())
                out.chords.append({at, chord});
        }
        previousId = id;
        if (!format.boolProperty(ChordProperty::Padding)) {
            textEnd = to;
        } else {
            for (int i = from; i < to && i < out.text.size(); ++i) {
                if (out.text[i] != u' ')
                    textEnd = i + 1;
            }
        }
    }
    out.text.truncate(textEnd);
    return out;
}

// The lines a block holds: one per line break typed into it (U+2028), the
// chords with the line they stand in.
QList<BlockContent> splitAtLineBreaks(const BlockContent &content)
{
    QList<BlockContent> parts;
    qsizetype start = 0;
    qsizetype chord = 0;
    while (true) {
        const qsizetype end = content.text.indexOf(QChar::LineSeparator, start);
        BlockContent part;
        part.text = content.text.sliced(start, (end < 0 ? content.text.size() : end) - start);
        // A chord on the break itself stands past the end of the line before.
        while (chord < content.chords.size() && (end < 0 || content.chords[chord].position <= end)) {
            part.chords.append({int(content.chords[chord].position - start), content.chords[chord].text});
            ++chord;
        }
        parts.append(std::move(part));
        if (end < 0)
            break;
        start = end + 1;
    }
    return parts;
}

SongLine newLyricLine(const BlockContent &content)
{
    SongLine line;
    line.text = content.text;
    line.chords = content.chords;
    line.edited = true;
    return line;
}

} // namespace

void buildChordDocument(const Song &song, QTextDocument *document)
{
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    int nextId = 1;
    int subheadings = 0;
    bool first = true;
    for (const ShownLine &line : shownLines(song)) {
        const int sourceLine = line.sourceLine >= 0 ? line.sourceLine : -2 - subheadings++;
        const QTextCharFormat base = lineFormat(line.kind);
        if (first) {
            cursor.setBlockFormat(blockFormat(line, sourceLine));
            cursor.setBlockCharFormat(base);
            first = false;
        } else {
            cursor.insertBlock(blockFormat(line, sourceLine), base);
        }
        insertLine(cursor, line, base, nextId);
    }
    cursor.endEditBlock();
}

QTextCharFormat withoutChords(QTextCharFormat format)
{
    for (int property : {ChordProperty::Chords, ChordProperty::ChordId, ChordProperty::ChordCharacter,
                         ChordProperty::Padding})
        format.clearProperty(property);
    return format;
}

QList<ChordAnchor> blockChords(const QTextBlock &block)
{
    return readBlock(block).chords;
}

Song songFromChordDocument(const QTextDocument *document, const Song &original)
{
    Song out;
    out.format = original.format;
    out.lineEnd = original.lineEnd;
    const qsizetype count = original.lines.size();
    // Which song lines the document shows one to one, and as what text.
    QList<bool> shown(count, false);
    QList<QString> shownText(count);
    QList<QString> subheadingText;
    for (const ShownLine &line : shownLines(original)) {
        if (line.sourceLine >= 0 && line.sourceLine < count) {
            shown[line.sourceLine] = true;
            shownText[line.sourceLine] = line.text;
        } else {
            subheadingText.append(line.text);
        }
    }
    qsizetype next = 0; // the first song line not yet taken
    qsizetype nextSubheading = 0;
    const auto keepUnshownBefore = [&](qsizetype end) {
        for (; next < end; ++next) {
            if (!shown[next])
                out.lines.append(original.lines[next]);
        }
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QVariant source = block.blockFormat().property(ChordProperty::SourceLine);
        const int index = source.isValid() ? source.toInt() : -1;
        // A song that shows nothing leaves the document one empty block.
        if (!source.isValid() && block.length() == 1 && document->blockCount() == 1)
            break;
        const QList<BlockContent> parts = splitAtLineBreaks(readBlock(block));
        qsizetype part = 0;
        if (index < -1 && -2 - index >= nextSubheading && -2 - index < subheadingText.size()) {
            // The subheading stands for several directives, which keep their places.
            nextSubheading = -1 - index;
            part = 1;
        } else if (index >= next && index < count && shown[index]) {
            keepUnshownBefore(index);
            const SongLine &was = original.lines[index];
            const BlockContent &content = parts.front();
            if (content.text != shownText[index] || content.chords != (was.kind == SongLine::Kind::Lyric ? was.chords : QList<ChordAnchor>{})) {
                SongLine line = was;
                line.text = content.text;
                if (was.kind == SongLine::Kind::Lyric)
                    line.chords = content.chords;
                line.edited = true;
                out.lines.append(std::move(line));
            } else {
                out.lines.append(was);
            }
            next = index + 1;
            part = 1;
        }
        for (; part < parts.size(); ++part)
            out.lines.append(newLyricLine(parts[part]));
    }
    keepUnshownBefore(count);
    // The song ends as its file did, with a line end or without.
    if (!out.lines.isEmpty() && !original.lines.isEmpty() && out.lines.last().edited && out.lines.last().source.isEmpty())
        out.lines.last().lineEnd = original.lines.last().lineEnd;
    return out;
}

QString chordDocumentText(const QTextDocument *document, const Song &original)
{
    return writeSong(songFromChordDocument(document, original));
}
