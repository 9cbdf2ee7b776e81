/*
 * Lays out and draws chord names above the lyrics of a text document without adding them to its
 * text. reserveChordRoom raises the minimum line height of blocks that carry chords, placeChords
 * reads the finished layout to turn character positions into baselines, and paintChords draws the
 * result for the blocks in view. Room must be reserved with the pane font whose chordFont is later
 * used for painting, or the chords may not fit. No placement is cached, so each paint follows the
 * current layout.
 */
#include "ui/chord_painter.h"

#include "formats/chord_document.h"
#include "ui/page_geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

QFont chordFont(const QFont &paneFont)
{
    QFont font = paneFont;
    font.setBold(true);
    return font;
}

namespace {

bool hasChords(const QTextBlock &block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().hasProperty(ChordProperty::Chords))
            return true;
    }
    return false;
}

} // namespace

bool reserveChordRoom(QTextDocument *document, const QFont &paneFont)
{
    // Rounded up to a whole number: 17.2 + 17.6 gives 35. The same font yields the same value
    // again, so a repeated call finds nothing to change.
    const qreal lineHeight = std::ceil(QFontMetricsF(paneFont).height() + QFontMetricsF(chordFont(paneFont)).height());
    struct Change
    {
        int position;
        QTextBlockFormat format;
    };
    // Collected first, so that no block is reformatted while the loop is still walking the
    // document.
    std::vector<Change> changes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const bool chords = hasChords(block);
        const bool reserved = format.lineHeightType() == QTextBlockFormat::MinimumHeight;
        if (chords && (!reserved || format.lineHeight() != lineHeight)) {
            format.setLineHeight(lineHeight, QTextBlockFormat::MinimumHeight);
            // Only block blocks carrying LineKind are reset; a minimum height on other blocks
            // stays.
            changes.push_back({block.position(), format});
        } else if (!chords && reserved && block.blockFormat().hasProperty(ChordProperty::LineKind)) {
            format.setLineHeight(0, QTextBlockFormat::SingleHeight);
            changes.push_back({block.position(), format});
        }
    }
    if (changes.empty())
        return false;
    // The room is no edit of the player's: nothing to undo, nothing modified.
    const bool undo = document->isUndoRedoEnabled();
    const bool modified = document->isModified();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // Formats do not move characters, so the positions gathered above still hold.
    for (const Change &change : changes) {
        cursor.setPosition(change.position);
        cursor.setBlockFormat(change.format);
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(modified);
    return true;
}

// Needs a block that is already laid out; one without lines gives an empty list.
QList<PlacedChord> placeChords(const QTextBlock &block, const QFont &font)
{
    QList<PlacedChord> placed;
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return placed;
    const QList<ChordAnchor> chords = blockChords(block);
    if (chords.isEmpty())
        return placed;
    const QFontMetricsF metrics(font);
    // Two chords on one line keep at least half a space apart.
    const qreal gap = metrics.horizontalAdvance(QLatin1Char(' ')) / 2;
    const QPointF origin = layout->position();
    // The length counts the block separator: "abc" has length 4, so a chord at 9 is clamped to 3,
    // the end of the text.
    const int last = std::max(0, block.length() - 1);
    int lineNumber = -1;
    qreal freeX = 0;
    for (const ChordAnchor &chord : chords) {
        const int position = std::clamp(chord.position, 0, last);
        const QTextLine line = layout->lineForTextPosition(position);
        if (!line.isValid())
            continue;
        if (line.lineNumber() != lineNumber) {
            lineNumber = line.lineNumber();
            // Far enough left that the first chord of a visual line takes its character's own x.
            freeX = -1e9;
        }
        // After a chord at x 10, 30 wide with a gap of 2, the next free x is 42: a character at 25
        // has its chord pushed to 42, one at 60 keeps 60.
        const qreal x = std::max(origin.x() + line.cursorToX(position), freeX);
        const qreal top = origin.y() + line.y() - lineRoomAbove(block, lineNumber);
        const qreal width = metrics.horizontalAdvance(chord.text);
        placed.append({chord.text, QPointF(x, top + metrics.ascent()), width, chord.position});
        freeX = x + width + gap;
    }
    return placed;
}

void paintChords(QPainter &painter, QTextDocument *document, const QRectF &area, const QFont &font, const QColor &color)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    // hitTest can return -1, which becomes the document's start.
    QTextBlock block = document->findBlock(std::max(layout->hitTest(area.topLeft(), Qt::FuzzyHit), 0));
    // Steps back until a block begins at or above the area's top, so one crossing that edge is not
    // missed.
    while (block.previous().isValid() && layout->blockBoundingRect(block).top() > area.top())
        block = block.previous();
    painter.setFont(font);
    painter.setPen(color);
    const qreal barWidth = std::max<qreal>(2, QFontMetricsF(font).height() / 10);
    for (; block.isValid(); block = block.next()) {
        const QTextLayout *blockLayout = block.layout();
        if (!block.isVisible() || !blockLayout || blockLayout->lineCount() == 0)
            continue;
        const QRectF bounds = layout->blockBoundingRect(block);
        // Blocks run downwards, so none after this one can meet the area.
        if (bounds.top() > area.bottom())
            break;
        for (const PlacedChord &chord : placeChords(block, font))
            painter.drawText(chord.baseline, chord.text);
        if (block.blockFormat().intProperty(ChordProperty::Section) == int(SongSection::Chorus)) {
            // The chorus bar stands in the indent, beside the lyric lines.
            const QTextLine first = blockLayout->lineAt(0);
            const QTextLine lastLine = blockLayout->lineAt(blockLayout->lineCount() - 1);
            const qreal top = blockLayout->position().y() + first.y() - lineRoomAbove(block, 0);
            const qreal bottom = blockLayout->position().y() + lastLine.y() + lastLine.height();
            // Centred half an indent left of the text: with an indent of 40, 20 to its left.
            const qreal x = blockLayout->position().x() + first.x() - document->indentWidth() / 2;
            painter.fillRect(QRectF(x - barWidth / 2, top, barWidth, bottom - top), color);
        }
    }
}
