#include "ui/page_geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The room above a line of a block with a minimum line height.
qreal reservedRoomAbove(const QTextBlock &block, int lineNumber)
{
    // A minimum line height puts a line's text at the foot of its height;
    // the room is what lies between the text and the line above it (the
    // block's top for its first line).
    const QTextLayout *blockLayout = block.layout();
    if (!blockLayout || lineNumber < 0 || lineNumber >= blockLayout->lineCount())
        return 0;
    const QTextLine line = blockLayout->lineAt(lineNumber);
    if (lineNumber == 0)
        return std::max<qreal>(0, line.y());
    const QTextLine above = blockLayout->lineAt(lineNumber - 1);
    return std::max<qreal>(0, line.y() - (above.y() + above.height()));
}

// Which of a document's block formats have a minimum line height, looked up
// once per format: a walk over every line of a long song would otherwise
// copy a block format at each line, at every page turn.
class MinimumHeights
{
public:
    bool of(const QTextBlock &block)
    {
        const int index = block.blockFormatIndex();
        for (const auto &[known, minimum] : known_) {
            if (known == index)
                return minimum;
        }
        const bool minimum = block.blockFormat().lineHeightType() == QTextBlockFormat::MinimumHeight;
        known_.emplace_back(index, minimum);
        return minimum;
    }

private:
    std::vector<std::pair<int, bool>> known_;
};

} // namespace

qreal lineRoomAbove(const QTextBlock &block, int lineNumber)
{
    if (block.blockFormat().lineHeightType() != QTextBlockFormat::MinimumHeight)
        return 0;
    return reservedRoomAbove(block, lineNumber);
}

std::vector<VisualLine> visualLines(QTextDocument *document)
{
    std::vector<VisualLine> lines;
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    MinimumHeights minimumHeights;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *blockLayout = block.layout();
        if (!block.isVisible() || !blockLayout)
            continue;
        const qreal blockTop = layout->blockBoundingRect(block).top();
        const bool reserved = minimumHeights.of(block);
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            const qreal text = blockTop + line.y();
            const qreal room = reserved ? reservedRoomAbove(block, i) : 0;
            lines.push_back({block, i, int(std::floor(text - room)), int(std::ceil(text + line.height()))});
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const VisualLine &a, const VisualLine &b) { return a.top < b.top; });
    return lines;
}

namespace {

// True when a line shows nothing: no character but white space.
bool isBlank(const QTextBlock &block, int lineNumber)
{
    const QTextLine line = block.layout()->lineAt(lineNumber);
    const QString text = block.text().mid(line.textStart(), line.textLength());
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

// The top of the song's last line that shows something: the blank lines
// after it (a file's final line break, empty paragraphs) are never paged to,
// so the end of a song never turns to an empty pane. A song of blank lines
// only ends at its first line.
int lastTextTop(const std::vector<VisualLine> &lines)
{
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!isBlank(line->block, line->lineNumber))
            return line->top;
    }
    return lines.empty() ? 0 : lines.front().top;
}

// The index of the line that holds the cursor.
std::size_t lineOfCursor(const std::vector<VisualLine> &lines, const QTextCursor &cursor)
{
    const QTextBlock block = cursor.block();
    const QTextLayout *blockLayout = block.layout();
    const int lineNumber =
        blockLayout ? blockLayout->lineForTextPosition(cursor.positionInBlock()).lineNumber() : 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].block == block && lines[i].lineNumber == std::max(lineNumber, 0))
            return i;
    }
    return 0;
}

// The scroll value that shows whole lines one page below or above value, in
// a view `height` high that scrolls no further than `maximum`.
int pageTop(const std::vector<VisualLine> &lines, bool down, int value, int height, int maximum)
{
    if (lines.empty())
        return value;
    if (down) {
        // The first line below the top that is not wholly in view becomes the
        // top line. A line taller than the pane still moves the view on. The
        // song's last line that shows something is the lowest top line.
        const int last = lastTextTop(lines);
        maximum = std::min(maximum, last);
        const auto next = std::find_if(lines.begin(), lines.end(), [&](const VisualLine &line) {
            return line.top > value && line.bottom > value + height && line.top <= last;
        });
        if (next == lines.end())
            return value;
        if (next->top <= maximum)
            return next->top;
        // The last page cannot put that line at the top: show the end with a
        // whole line at the top, repeating lines already seen rather than
        // cutting one.
        int top = -1;
        for (const VisualLine &line : lines) {
            if (line.top > value && line.top <= maximum)
                top = line.top;
        }
        return top >= 0 ? top : maximum;
    }
    if (value <= 0)
        return 0;
    // The line just above the top becomes the bottom line, and the top line
    // is the highest one that still leaves it wholly in view.
    const auto above = std::find_if(lines.rbegin(), lines.rend(),
                                    [&](const VisualLine &line) { return line.top < value; });
    if (above == lines.rend())
        return 0;
    int top = above->top;
    for (const VisualLine &line : lines) {
        if (line.top >= above->bottom - height) {
            top = std::min(top, line.top);
            break;
        }
    }
    if (top <= lines.front().top)
        return 0;
    return top;
}

namespace {

// The line the caret goes to when the view moved: as far down or up as the
// view did, or to the song's last or first line when the view could not move,
// and always a line wholly in view.
std::size_t caretLineAfter(const std::vector<VisualLine> &lines, std::size_t from, const ViewMove &move)
{
    std::size_t to = from;
    if (move.after == move.before) {
        to = move.down ? lines.size() - 1 : 0;
    } else {
        const int y = lines[from].top + (move.after - move.before);
        to = 0;
        while (to + 1 < lines.size() && lines[to + 1].top <= y)
            ++to;
    }
    std::size_t first = 0;
    while (first + 1 < lines.size() && lines[first].top < move.after)
        ++first;
    std::size_t last = first;
    while (last + 1 < lines.size() && lines[last + 1].bottom <= move.after + move.height)
        ++last;
    return std::clamp(to, first, last);
}

} // namespace

// The caret after a page turn: it moves with the page and keeps its column;
// it lands on a line wholly in view, so showing it does not scroll the pane
// again. With select, the selection extends to it. `lines` is not empty.
QTextCursor caretAfterTurn(const std::vector<VisualLine> &lines, QTextCursor cursor, const ViewMove &move, bool select)
{
    const std::size_t from = lineOfCursor(lines, cursor);
    int x = cursor.verticalMovementX();
    if (x < 0) {
        const QTextLayout *blockLayout = lines[from].block.layout();
        x = qRound(blockLayout->position().x()
                   + blockLayout->lineAt(lines[from].lineNumber).cursorToX(cursor.positionInBlock()));
    }

    const VisualLine &target = lines[caretLineAfter(lines, from, move)];
    const QTextLayout *targetLayout = target.block.layout();
    const QTextLine line = targetLayout->lineAt(target.lineNumber);
    int inBlock = line.xToCursor(x - targetLayout->position().x());
    // The position after a wrapped line's last character shows at the start
    // of the next line: stay on this one.
    if (target.lineNumber + 1 < targetLayout->lineCount() && inBlock >= line.textStart() + line.textLength())
        inBlock = line.textStart() + line.textLength() - 1;
    cursor.setPosition(target.block.position() + std::max(inBlock, 0),
                       select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    cursor.setVerticalMovementX(x);
    return cursor;
}

int lineGridValue(const std::vector<VisualLine> &lines, int value, bool movedDown, int maximum)
{
    int grid = -1;
    if (movedDown) {
        for (const VisualLine &line : lines) {
            if (line.top >= value) {
                grid = line.top;
                break;
            }
        }
    } else {
        for (const VisualLine &line : lines) {
            if (line.top > value)
                break;
            grid = line.top;
        }
    }
    if (grid < 0)
        return value;
    // The first line's top is the document's margin: the view then starts at 0.
    if (!lines.empty() && grid == lines.front().top)
        grid = 0;
    return std::min(grid, std::max(maximum, 0));
}

WholeRows wholeRowsInView(QTextDocument *document, int value, int height)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    QTextBlock block = document->findBlock(std::max(layout->hitTest(QPointF(0, value), Qt::FuzzyHit), 0));
    while (block.previous().isValid() && layout->blockBoundingRect(block).top() > value)
        block = block.previous();
    WholeRows rows;
    for (; block.isValid(); block = block.next()) {
        const QTextLayout *blockLayout = block.layout();
        if (!block.isVisible() || !blockLayout)
            continue;
        const qreal blockTop = layout->blockBoundingRect(block).top();
        if (blockTop > value + height)
            break;
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            const int top = int(std::floor(blockTop + line.y() - lineRoomAbove(block, i)));
            const int bottom = int(std::ceil(blockTop + line.y() + line.height()));
            if (top < value || bottom > value + height)
                continue;
            if (rows.first < 0)
                rows.first = top;
            rows.last = bottom;
        }
    }
    return rows;
}
