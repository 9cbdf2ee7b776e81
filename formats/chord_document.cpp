#include "formats/chord_document.h"

#include "formats/song_writer.h"

#include <QFont>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

// A run of characters of a block and the format it takes.
struct Span
{
    int start = 0;
    int length = 0;
    QTextCharFormat format;
};

// Chord formats by what sets them apart: one object for each, so that Qt
// finds it among the document's formats by a hash it computed once.
using FormatCache = QHash<QString, QTextCharFormat>;

// Appends a line's text to text, padding spaces after it where chords stand
// past its end, and to spans the formats its chords and padding take. A
// chord's format runs from its character to the next chord's (or the end of
// the line): the first character of the run is the chord's, and text typed
// inside the run stays in it. Runs rather than single characters keep the
// number of format changes, and with them the pieces the layout shapes one
// by one, low. Chords are by ascending position.
void planLine(const ShownLine &line, const QTextCharFormat &base, int &nextId, QString &text,
              QList<Span> &spans, FormatCache &cache)
{
    const qsizetype start = text.size();
    text += line.text;
    const qsizetype length = line.text.size();
    // Each shown line is one block: a paragraph separator in the lyric would
    // make two.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] == QChar::ParagraphSeparator || text[i] == u'\n' || text[i] == u'\r')
            text[i] = QChar::LineSeparator;
    }
    struct Group
    {
        qsizetype position;
        QStringList chords;
    };
    QList<Group> groups;
    for (const ChordAnchor &chord : line.chords) {
        const qsizetype position = qMax(chord.position, 0);
        if (groups.isEmpty() || groups.back().position != position)
            groups.append(Group{position, {}});
        groups.back().chords.append(chord.text);
    }
    if (groups.isEmpty())
        return;
    if (groups.back().position >= length)
        text += QString(groups.back().position + 1 - length, u' ');
    const qsizetype blockLength = text.size() - start;
    QTextCharFormat padding = base;
    padding.setProperty(ChordProperty::Padding, true);
    if (groups.front().position > length)
        spans.append({int(length), int(groups.front().position - length), padding});
    const auto chordFormat = [&](const Group &group, int id, const QString &character, bool isPadding) {
        const QString key = QString::number(int(line.kind)) + u'\x1f' + QString::number(id) + u'\x1f'
                            + (isPadding ? u'p' : u'c') + character + group.chords.join(u'\x1f');
        auto cached = cache.find(key);
        if (cached == cache.end()) {
            QTextCharFormat format = isPadding ? padding : base;
            format.setProperty(ChordProperty::Chords, group.chords);
            format.setProperty(ChordProperty::ChordId, id);
            format.setProperty(ChordProperty::ChordCharacter, character);
            cached = cache.insert(key, format);
        }
        return *cached;
    };
    for (qsizetype k = 0; k < groups.size(); ++k) {
        const qsizetype from = groups[k].position;
        const qsizetype to = k + 1 < groups.size() ? groups[k + 1].position : blockLength;
        // Neighbouring runs need different numbers, no more: a number shared
        // by many runs lets them share formats.
        const int id = 1 + (nextId++ & 1);
        // The run's first characters, to find them again behind text typed
        // at the start of the block.
        const QString character = text.sliced(start + from, qMin<qsizetype>(3, blockLength - from));
        if (from < length)
            spans.append({int(from), int(qMin(to, length) - from), chordFormat(groups[k], id, character, false)});
        const qsizetype paddingFrom = qMax(from, length);
        if (to > paddingFrom)
            spans.append({int(paddingFrom), int(to - paddingFrom), chordFormat(groups[k], id, character, true)});
    }
}

// A block's text and chords as read back: padding spaces at its end left
// out, each run's chords on its first character.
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
    // The last run's number and chords. A run goes on after text without
    // chords (typed with a format of its own): the same number and chords
    // again are the same run.
    int runId = 0;
    QVariant runChords;
    // Enter inside a run leaves its rest at the start of the next block,
    // with the run's format: lyric text there, not a chord of its own.
    if (const QTextBlock previous = block.previous(); previous.isValid() && previous.length() > 1) {
        QTextCursor last(previous);
        last.setPosition(start - 1);
        const QTextCharFormat format = last.charFormat();
        if (format.hasProperty(ChordProperty::Chords)) {
            runId = format.intProperty(ChordProperty::ChordId);
            runChords = format.property(ChordProperty::Chords);
        }
    }
    qsizetype textEnd = 0; // past the last character that is not padding
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const int from = fragment.position() - start;
        const int to = from + fragment.length();
        const bool chorded = format.hasProperty(ChordProperty::Chords);
        const int id = chorded ? format.intProperty(ChordProperty::ChordId) : 0;
        const QVariant chords = format.property(ChordProperty::Chords);
        if (chorded && (id == 0 || id != runId || chords != runChords)) {
            // Text typed at the very start of a block takes the format of the
            // first character and so joins its run: the chord stays where its
            // own characters begin.
            qsizetype found = 0;
            if (from == 0) {
                // Spaces (a chord past the lyric's end) tell nothing apart.
                const QString own = format.stringProperty(ChordProperty::ChordCharacter);
                found = own.trimmed().isEmpty() ? 0 : qMax<qsizetype>(fragment.text().indexOf(own), 0);
            }
            for (const QString &chord : chords.toStringList())
                out.chords.append({from + int(found), chord});
            runId = id;
            runChords = chords;
        }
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
    // The text goes in at once, the formats after it: much faster than
    // inserting the text run by run.
    const QList<ShownLine> lines = shownLines(song);
    QString text;
    QList<QList<Span>> spans(lines.size());
    QList<QTextCharFormat> bases(lines.size());
    int nextId = 1;
    FormatCache cache;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += u'\n';
        bases[i] = lineFormat(lines[i].kind);
        planLine(lines[i], bases[i], nextId, text, spans[i], cache);
    }
    // Building is not something to undo; setPlainText clears the history.
    const bool undo = document->isUndoRedoEnabled();
    document->setProperty(chordDocumentBuilding, true);
    document->setUndoRedoEnabled(false);
    document->setPlainText(text);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    int subheadings = 0;
    QTextBlock block = document->begin();
    for (qsizetype i = 0; i < lines.size() && block.isValid(); ++i, block = block.next()) {
        const ShownLine &line = lines[i];
        const int sourceLine = line.sourceLine >= 0 ? line.sourceLine : -2 - subheadings++;
        const int position = block.position();
        cursor.setPosition(position);
        cursor.setBlockFormat(blockFormat(line, sourceLine));
        if (!bases[i].isEmpty()) {
            cursor.setBlockCharFormat(bases[i]);
            cursor.setPosition(position + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.setCharFormat(bases[i]);
        }
        for (const Span &span : std::as_const(spans[i])) {
            cursor.setPosition(position + span.start);
            cursor.setPosition(position + span.start + span.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(span.format);
        }
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setProperty(chordDocumentBuilding, false);
}

bool showsChordLines(const QTextDocument *document)
{
    return document->firstBlock().blockFormat().hasProperty(ChordProperty::LineKind);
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

    struct Read
    {
        int index = -1; // the block's SourceLine, -1 for none
        QList<BlockContent> parts;
        bool identity = false; // the block that is its song line; the others are new
    };
    QList<Read> blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QVariant source = block.blockFormat().property(ChordProperty::SourceLine);
        // A song that shows nothing leaves the document one empty block.
        if (!source.isValid() && block.length() == 1 && document->blockCount() == 1)
            break;
        blocks.append({source.isValid() ? source.toInt() : -1, splitAtLineBreaks(readBlock(block)), false});
    }
    // Enter splits a block in two that both carry its line number. Of such
    // a run, the block still showing the line's text is the line (Enter at
    // the start of a heading leaves the heading below the new empty line);
    // failing that the first block with text, failing that the first.
    for (qsizetype run = 0; run < blocks.size();) {
        qsizetype end = run + 1;
        while (end < blocks.size() && blocks[end].index == blocks[run].index)
            ++end;
        const int index = blocks[run].index;
        if (index != -1) {
            const QString expected = index >= 0 ? (index < count ? shownText[index] : QString())
                                                 : subheadingText.value(-2 - index);
            qsizetype chosen = -1;
            for (qsizetype i = run; i < end && chosen < 0; ++i) {
                if (blocks[i].parts.front().text == expected)
                    chosen = i;
            }
            for (qsizetype i = run; i < end && chosen < 0; ++i) {
                if (!blocks[i].parts.front().text.isEmpty())
                    chosen = i;
            }
            blocks[chosen < 0 ? run : chosen].identity = true;
        }
        run = end;
    }

    qsizetype next = 0; // the first song line not yet taken
    qsizetype nextSubheading = 0;
    // Lines the document does not show keep their places; so does a section
    // start whose label line was removed, so that its section stays one.
    const auto keepUnshownBefore = [&](qsizetype end) {
        for (; next < end; ++next) {
            const Directive directive = original.lines[next].directive;
            if (!shown[next] || directive == Directive::StartOfChorus || directive == Directive::StartOfVerse
                || directive == Directive::StartOfBridge || directive == Directive::StartOfTab)
                out.lines.append(original.lines[next]);
        }
    };
    for (const Read &block : std::as_const(blocks)) {
        const int index = block.index;
        qsizetype part = 0;
        if (block.identity && index < -1 && -2 - index >= nextSubheading && -2 - index < subheadingText.size()) {
            // The subheading stands for several directives, which keep their places.
            nextSubheading = -1 - index;
            part = 1;
        } else if (block.identity && index >= next && index < count && shown[index]) {
            keepUnshownBefore(index);
            const SongLine &was = original.lines[index];
            const BlockContent &content = block.parts.front();
            const bool lyric = was.kind == SongLine::Kind::Lyric;
            if (content.text != shownText[index] || content.chords != (lyric ? was.chords : QList<ChordAnchor>{})) {
                SongLine line = was;
                line.text = content.text;
                if (lyric)
                    line.chords = content.chords;
                line.edited = true;
                out.lines.append(std::move(line));
            } else {
                out.lines.append(was);
            }
            next = index + 1;
            part = 1;
        }
        for (; part < block.parts.size(); ++part)
            out.lines.append(newLyricLine(block.parts[part]));
    }
    keepUnshownBefore(count);
    // The song ends as its file did, with a line end or without.
    if (!out.lines.isEmpty() && !original.lines.isEmpty() && out.lines.last().edited
        && out.lines.last().source.isEmpty())
        out.lines.last().lineEnd = original.lines.last().lineEnd;
    return out;
}

Song transposeChordDocument(QTextDocument *document, const Song &original, int halfSteps)
{
    Song song = songFromChordDocument(document, original);
    transposeSong(song, halfSteps);
    buildChordDocument(song, document);
    return song;
}

QString chordDocumentText(const QTextDocument *document, const Song &original)
{
    return writeSong(songFromChordDocument(document, original));
}
