#include "ui/lyrics_pane.h"

#include "ui/handler_guard.h"
#include "ui/stage_clock.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QtMath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One line as the pane shows it: a paragraph that wraps gives several. Top
// and bottom are whole pixels in document coordinates, rounded outwards so
// that "fully in view" never counts a line that loses a pixel row.
struct VisualLine
{
    QTextBlock block;
    int lineNumber = 0;
    int top = 0;
    int bottom = 0;
};

std::vector<VisualLine> visualLines(QTextDocument *document)
{
    std::vector<VisualLine> lines;
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *blockLayout = block.layout();
        if (!block.isVisible() || !blockLayout)
            continue;
        const qreal blockTop = layout->blockBoundingRect(block).top();
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            const qreal top = blockTop + line.y();
            lines.push_back({block, i, int(std::floor(top)), int(std::ceil(top + line.height()))});
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const VisualLine &a, const VisualLine &b) { return a.top < b.top; });
    return lines;
}

// The size a song's text has of its own, in points, as its file gives it;
// the size shown is that times the pane's scale.
constexpr int OwnPointSize = QTextFormat::UserProperty + 0x0c1a;

// Gives a format with a size of its own the size `scale` times it; a size
// that has not been taken as the text's own yet is taken as shown at
// `shownScale`. True when the format changed.
bool scaleOwnSize(QTextCharFormat &format, qreal shownScale, qreal scale)
{
    if (!format.hasProperty(QTextFormat::FontPointSize) || format.fontPointSize() <= 0)
        return false;
    bool changed = false;
    if (!format.hasProperty(OwnPointSize)) {
        format.setProperty(OwnPointSize, format.fontPointSize() / shownScale);
        changed = true;
    }
    const qreal shown = format.doubleProperty(OwnPointSize) * scale;
    if (format.fontPointSize() != shown) {
        format.setFontPointSize(shown);
        changed = true;
    }
    return changed;
}

// A font's character height in pixels at dpi.
qreal fontPixels(const QFont &font, int dpi)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72;
}

// True when a line shows nothing: no character but white space.
bool isBlank(const QTextBlock &block, int lineNumber)
{
    const QTextLine line = block.layout()->lineAt(lineNumber);
    const QString text = block.text().mid(line.textStart(), line.textLength());
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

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

// What a page turn did to the view: its direction, its scroll value before
// and after, and the view's height.
struct ViewMove
{
    bool down;
    int before;
    int after;
    int height;
};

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

} // namespace

LyricsPane::LyricsPane(QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("RichEdit1"));
    setAcceptRichText(true);
    setReadOnly(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::yellow);
    }
    setPalette(palette);
    showSelection(false);
    // Qt bounds the scroll range by the text's height whenever the text or
    // the pane's size changes; this runs right after, before the scroll
    // value is bounded to the new range.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { allowLastLineAtTop(maximum); });
    // A change of the text makes the place kept for it stale.
    connect(document(), &QTextDocument::contentsChange, this, [this] { placeValue_ = -1; });
}

void LyricsPane::allowLastLineAtTop(int maximum)
{
    if (maximum <= 0)
        return;
    for (QTextBlock block = document()->lastBlock(); block.isValid(); block = block.previous()) {
        const QTextLayout *blockLayout = block.layout();
        if (!block.isVisible() || !blockLayout || blockLayout->lineCount() == 0)
            continue;
        if (block.text().trimmed().isEmpty() && block != document()->firstBlock())
            continue;
        const QTextLine last = blockLayout->lineAt(blockLayout->lineCount() - 1);
        const int lastTop = int(std::floor(blockLayout->position().y() + last.y()));
        if (lastTop > maximum)
            verticalScrollBar()->setMaximum(lastTop);
        return;
    }
}

void LyricsPane::setPaneFont(const QFont &font)
{
    changePaneFont(font);
    keepPendingPlace();
}

void LyricsPane::changePaneFont(const QFont &font)
{
    // The place is the one before the first of several changes in a row.
    if (!pendingPlace_)
        pendingPlace_ = readingPlace();
    setFont(font);
    document()->setDefaultFont(font);
    if (referencePixels_ <= 0)
        referencePixels_ = fontPixels(font, logicalDpiY());
    showOwnSizes(fontScale());
}

void LyricsPane::keepPendingPlace()
{
    if (!pendingPlace_)
        return;
    const int place = *pendingPlace_;
    pendingPlace_.reset();
    showPlaceAtTop(place);
}

qreal LyricsPane::fontScale() const
{
    return referencePixels_ > 0 ? fontPixels(font(), logicalDpiY()) / referencePixels_ : 1.0;
}

void LyricsPane::adoptOwnSizes()
{
    shownScale_ = 1;
    showOwnSizes(fontScale());
}

void LyricsPane::withOwnSizes(const std::function<void(const QTextDocument *)> &use)
{
    const qreal scale = shownScale_;
    if (scale == 1) {
        use(document());
        return;
    }
    const int place = readingPlace();
    showOwnSizes(1);
    auto back = qScopeGuard([&] {
        showOwnSizes(scale);
        showPlaceAtTop(place);
    });
    use(document());
}

void LyricsPane::showOwnSizes(qreal scale)
{
    QTextDocument *document = this->document();
    struct Change
    {
        int from;
        int to; // -1: the paragraph mark's format
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCharFormat mark = block.charFormat();
        if (scaleOwnSize(mark, shownScale_, scale))
            changes.push_back({block.position(), -1, mark});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (scaleOwnSize(format, shownScale_, scale))
                changes.push_back({fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    shownScale_ = scale;
    if (changes.empty())
        return;
    // One edit, and none the player's Undo would take back (the undo history
    // goes with it). Nothing is laid out while the sizes change: afterwards
    // the layout starts again from the top and goes only as far as the view
    // needs, as for a new font, instead of over every line that changed.
    changingSizes_ = true;
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    const QSizeF pageSize = document->pageSize();
    document->setPageSize(QSizeF());
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const Change &change : changes) {
        cursor.setPosition(change.from);
        if (change.to < 0) {
            cursor.setBlockCharFormat(change.format);
        } else {
            cursor.setPosition(change.to, QTextCursor::KeepAnchor);
            cursor.setCharFormat(change.format);
        }
    }
    cursor.endEditBlock();
    document->setPageSize(pageSize);
    document->setUndoRedoEnabled(undo);
    changingSizes_ = false;
}

int LyricsPane::readingPlace() const
{
    const int value = verticalScrollBar()->value();
    QTextDocument *document = this->document();
    if (placeValue_ == value && placePosition_ < document->characterCount())
        return placePosition_;
    // At the top of the view the song starts, however it is laid out yet.
    if (value <= 0)
        return 0;
    // The layout finds the text near the top without laying out the song
    // below it; the line that starts at or below the top is near there.
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const int hit = layout->hitTest(QPointF(0, value), Qt::FuzzyHit);
    QTextBlock block = document->findBlock(std::max(hit, 0));
    if (!block.isValid())
        return 0;
    while (block.previous().isValid() && layout->blockBoundingRect(block).top() > value)
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        const QTextLayout *blockLayout = block.layout();
        if (!block.isVisible() || !blockLayout)
            continue;
        const qreal blockTop = layout->blockBoundingRect(block).top();
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            if (int(std::floor(blockTop + line.y())) >= value)
                return block.position() + line.textStart();
        }
    }
    return -1;
}

void LyricsPane::showPlaceAtTop(int position)
{
    if (position < 0)
        return;
    QTextDocument *document = this->document();
    const QTextBlock block = document->findBlock(position);
    const QTextLayout *blockLayout = block.layout();
    if (!block.isValid() || !blockLayout)
        return;
    const qreal blockTop = document->documentLayout()->blockBoundingRect(block).top();
    if (blockLayout->lineCount() == 0)
        return;
    const QTextLine line = blockLayout->lineForTextPosition(position - block.position());
    const qreal lineTop = blockTop + (line.isValid() ? line.y() : blockLayout->lineAt(0).y());
    // The first paragraph's top is the document's margin: the view then
    // starts at 0, as a song just loaded does.
    const int top = block == document->firstBlock() && (!line.isValid() || line.lineNumber() == 0) ? 0 : int(std::floor(lineTop));
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(top);
    placePosition_ = position;
    placeValue_ = bar->value();
}

void LyricsPane::resizeEvent(QResizeEvent *event)
{
    // The line on top before is the line on top after, whatever the new
    // width does to the wrapping and the heights above it.
    const int place = pendingPlace_ ? *pendingPlace_ : readingPlace();
    pendingPlace_.reset();
    QTextEdit::resizeEvent(event);
    showPlaceAtTop(place);
}

QRect LyricsPane::wholeLinesRect() const
{
    const int value = verticalScrollBar()->value();
    const int height = viewport()->height();
    QTextDocument *document = this->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    QTextBlock block = document->findBlock(std::max(layout->hitTest(QPointF(0, value), Qt::FuzzyHit), 0));
    while (block.previous().isValid() && layout->blockBoundingRect(block).top() > value)
        block = block.previous();
    int first = -1;
    int last = -1;
    for (; block.isValid(); block = block.next()) {
        const QTextLayout *blockLayout = block.layout();
        if (!block.isVisible() || !blockLayout)
            continue;
        const qreal blockTop = layout->blockBoundingRect(block).top();
        if (blockTop > value + height)
            break;
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            const int top = int(std::floor(blockTop + line.y()));
            const int bottom = int(std::ceil(blockTop + line.y() + line.height()));
            if (top < value || bottom > value + height)
                continue;
            if (first < 0)
                first = top;
            last = bottom;
        }
    }
    if (first < 0)
        return QRect();
    // The first line starts below the document's margin: that margin shows.
    if (first <= qCeil(document->documentMargin()) + value && value == 0)
        first = 0;
    return QRect(0, first - value, viewport()->width(), last - first);
}

// A scroll would move the pixels already drawn and paint only the rows it
// uncovers: the black rows below the last whole line would then cut the top
// of the line that moves up into them. The whole view is drawn again instead.
void LyricsPane::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    viewport()->update();
}

void LyricsPane::paintEvent(QPaintEvent *event)
{
    // Only lines that fit whole are drawn: a line cut at the bottom edge is
    // one more thing to misread on stage, and shows whole on the next page.
    // The background below stays black. A line taller than the pane is drawn
    // as far as it shows.
    const QRect whole = wholeLinesRect();
    if (whole.isEmpty()) {
        QTextEdit::paintEvent(event);
        return;
    }
    const QRegion region = event->region().intersected(whole);
    if (region.isEmpty())
        return;
    QPaintEvent clipped(region);
    QTextEdit::paintEvent(&clipped);
}

QFont LyricsPane::paneFont() const
{
    return font();
}

void LyricsPane::setPaneColor(const QColor &color)
{
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, color);
    setPalette(palette);
    showSelection(hasFocus());
}

QColor LyricsPane::paneColor() const
{
    return palette().color(QPalette::Active, QPalette::Text);
}

void LyricsPane::showFromStart()
{
    moveCursor(QTextCursor::Start);
    ensureCursorVisible();
    verticalScrollBar()->setValue(0);
}

bool LyricsPane::isFreshPress(const QKeyEvent *event) const
{
    // The server sends a held key's repeats as a release and a press with
    // one time stamp; a player's own release and press are far apart. Keys
    // made by the program carry no time stamp.
    constexpr quint64 SameMomentMs = 20;
    if (event->isAutoRepeat())
        return false;
    return event->timestamp() == 0 || releasedKey_ != event->key() || event->timestamp() - releasedAt_ > SameMomentMs;
}

void LyricsPane::keyReleaseEvent(QKeyEvent *event)
{
    releasedKey_ = event->key();
    releasedAt_ = event->timestamp();
    QTextEdit::keyReleaseEvent(event);
}

void LyricsPane::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    const bool fresh = isFreshPress(event);
    freshPress_ = fresh;
    if (onKeyDown)
        runHandler([&] { onKeyDown(key, event->modifiers()); });
    freshPress_ = true;
    // Qt's own Page Down scrolls by the pane's height in pixels and cuts the
    // line at the seam in half; the pane turns pages by whole lines instead.
    const bool downPage = event->matches(QKeySequence::MoveToNextPage);
    const bool upPage = event->matches(QKeySequence::MoveToPreviousPage);
    const bool selectDown = event->matches(QKeySequence::SelectNextPage);
    const bool selectUp = event->matches(QKeySequence::SelectPreviousPage);
    if (downPage || upPage || selectDown || selectUp) {
        event->accept();
        // A key pedal held down would race through the song: its repeats
        // turn no faster than the foot switch held down.
        if (!pace_.allows(!fresh, stageMilliseconds(), switchDelayMilliseconds()))
            return;
        const bool down = downPage || selectDown;
        const bool moved = turnPage(down, selectDown || selectUp);
        if (downPage || upPage)
            emit pageTurned(down, moved);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool LyricsPane::turnPage(bool down, bool select)
{
    const std::vector<VisualLine> lines = visualLines(document());
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    const int before = bar->value();
    bar->setValue(pageTop(lines, down, before, height, bar->maximum()));
    const int after = bar->value();
    if (lines.empty())
        return false;
    setTextCursor(caretAfterTurn(lines, textCursor(), {down, before, after, height}, select));
    bar->setValue(after);
    return after != before;
}

void LyricsPane::focusInEvent(QFocusEvent *event)
{
    showSelection(true);
    QTextEdit::focusInEvent(event);
}

void LyricsPane::focusOutEvent(QFocusEvent *event)
{
    showSelection(false);
    QTextEdit::focusOutEvent(event);
}

void LyricsPane::showSelection(bool visible)
{
    QPalette palette = this->palette();
    const QPalette standard = QPalette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight,
                         visible ? standard.color(QPalette::Active, QPalette::Highlight)
                                 : palette.color(group, QPalette::Base));
        palette.setColor(group, QPalette::HighlightedText,
                         visible ? standard.color(QPalette::Active, QPalette::HighlightedText)
                                 : palette.color(group, QPalette::Text));
    }
    setPalette(palette);
}
