#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

class QPainter;
class QRectF;
class QTextBlock;
class QTextDocument;

// The colour chords are drawn in: light cyan, told at a glance from the
// lyrics' yellow.
inline const QColor chordColor = QColor(0x80, 0xff, 0xff);

// The font chords are drawn in: the pane's font at the lyric's size, bold.
QFont chordFont(const QFont &paneFont);

// Gives every block of a chord document that has chords a minimum line
// height of a lyric line and a chord line in paneFont, so each of its
// visual lines, wrapped ones included, has a chord line's room above its
// text; blocks without chords get none. Undo is left as it was. True when a
// block's format changed.
bool reserveChordRoom(QTextDocument *document, const QFont &paneFont);

// One chord where the pane draws it, in document coordinates.
struct PlacedChord
{
    QString text;
    QPointF baseline; // the left end of its baseline
    qreal width = 0;
    int position = 0; // its character's index in the block
};

// Where the chords of a block go: each above its character (the x of the
// character's left edge in its visual line), at the top of the room above
// that line; a chord that would touch the one before it on the same line
// moves right.
QList<PlacedChord> placeChords(const QTextBlock &block, const QFont &font);

// Draws the chords of the blocks that meet `area` (document coordinates;
// the painter translated to them) in `color`, and a bar left of every
// chorus line.
void paintChords(QPainter &painter, QTextDocument *document, const QRectF &area, const QFont &font, const QColor &color);
