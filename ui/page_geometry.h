#pragma once

#include <QTextBlock>
#include <QTextCursor>

#include <cstddef>
#include <vector>

class QTextDocument;

// The page geometry of the lyrics pane, apart from the widget: the lines as
// the pane shows them, which of them are whole in a view, where a page turn
// lands, where the song ends, and where the caret goes with the page. All
// places are whole pixels in document coordinates.

// One line as the pane shows it: a paragraph that wraps gives several. Top
// and bottom are rounded outwards, so that "fully in view" never counts a
// line that loses a pixel row.
struct VisualLine
{
    QTextBlock block;
    int lineNumber = 0;
    int top = 0;
    int bottom = 0;
};

// The room a block's minimum line height leaves above the text of its line
// lineNumber (where the pane draws the line's chords): part of the line, so
// a page turn keeps it with the text. 0 for a block of ordinary lines.
qreal lineRoomAbove(const QTextBlock &block, int lineNumber);

// Every laid-out line of the document, top to bottom, each with the room
// above its text (lineRoomAbove).
std::vector<VisualLine> visualLines(QTextDocument *document);

// The top of the song's last line that shows something: the blank lines
// after it are never paged to. A song of blank lines only ends at its first
// line.
int lastTextTop(const std::vector<VisualLine> &lines);

// The index of the line that holds the cursor.
std::size_t lineOfCursor(const std::vector<VisualLine> &lines, const QTextCursor &cursor);

// The scroll value that shows whole lines one page below or above value, in
// a view `height` high that scrolls no further than `maximum`; value itself
// when the page cannot move.
int pageTop(const std::vector<VisualLine> &lines, bool down, int value, int height, int maximum);

// What a page turn did to the view: its direction, its scroll value before
// and after, and the view's height.
struct ViewMove
{
    bool down;
    int before;
    int after;
    int height;
};

// The caret after a page turn: it moves with the page and keeps its column;
// it lands on a line wholly in view, so showing it does not scroll the pane
// again. With select, the selection extends to it. `lines` is not empty.
QTextCursor caretAfterTurn(const std::vector<VisualLine> &lines, QTextCursor cursor, const ViewMove &move, bool select);

// The scroll value on the line grid nearest `value` that keeps whole the
// lines a view from `value` showed whole: the next line top at or below
// `value` when the view moved down to it (the caret went past the foot),
// the line top at or above it when it moved up. `value` itself when no line
// starts there. `maximum` bounds the result.
int lineGridValue(const std::vector<VisualLine> &lines, int value, bool movedDown, int maximum);

// The rows of the document, from the first line wholly inside the view
// [value, value + height) to the last one's bottom; empty when no line is
// whole there (a line taller than the view). Lays out only near the view.
struct WholeRows
{
    int first = -1;
    int last = -1;
    bool isEmpty() const { return first < 0; }
};
WholeRows wholeRowsInView(QTextDocument *document, int value, int height);
