#include "ui/lyrics_pane.h"

#include "formats/chord_document.h"
#include "formats/chord_keeper.h"
#include "ui/chord_painter.h"
#include "ui/handler_guard.h"
#include "ui/own_sizes.h"
#include "ui/page_geometry.h"
#include "ui/stage_clock.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QtMath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>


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
    // Chords stay on their syllables while the player types.
    new ChordKeeper(document());
}

bool LyricsPane::showsChords() const
{
    return showsChordLines(document());
}

void LyricsPane::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    if (showsChords()) {
        menu->addSeparator();
        QAction *up = menu->addAction(tr("Transpose Up"));
        up->setObjectName(QStringLiteral("TransposeUp1"));
        up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
        connect(up, &QAction::triggered, this, [this] { emit transposeRequested(1); });
        QAction *down = menu->addAction(tr("Transpose Down"));
        down->setObjectName(QStringLiteral("TransposeDown1"));
        down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
        connect(down, &QAction::triggered, this, [this] { emit transposeRequested(-1); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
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
        const int lastTop = int(std::floor(blockLayout->position().y() + last.y()
                                           - lineRoomAbove(block, blockLayout->lineCount() - 1)));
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
    const qreal shown = shownScale_;
    shownScale_ = scale;
    // The same text at other sizes: no change of the song. The room above
    // chord lines follows the pane's font.
    changingSizes_ = true;
    showOwnSizesAt(document(), shown, scale);
    if (showsChords())
        reserveChordRoom(document(), font());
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
            if (int(std::floor(blockTop + line.y() - lineRoomAbove(block, i))) >= value)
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
    const int lineNumber = line.isValid() ? line.lineNumber() : 0;
    const qreal lineTop = blockTop + blockLayout->lineAt(lineNumber).y() - lineRoomAbove(block, lineNumber);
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
    WholeRows rows = wholeRowsInView(document(), value, viewport()->height());
    if (rows.isEmpty())
        return QRect();
    // The first line starts below the document's margin: that margin shows.
    if (rows.first <= qCeil(document()->documentMargin()) + value && value == 0)
        rows.first = 0;
    return QRect(0, rows.first - value, viewport()->width(), rows.last - rows.first);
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
        paintChordsIn(event->region());
        return;
    }
    const QRegion region = event->region().intersected(whole);
    if (region.isEmpty())
        return;
    QPaintEvent clipped(region);
    QTextEdit::paintEvent(&clipped);
    paintChordsIn(region);
}

void LyricsPane::paintChordsIn(const QRegion &region)
{
    if (!showsChords())
        return;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QPainter painter(viewport());
    painter.setClipRegion(region);
    painter.translate(-offset);
    paintChords(painter, document(), QRectF(region.boundingRect().translated(offset)), chordFont(font()), chordColor);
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

void LyricsPane::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (showsChords() && (key == Qt::Key_Up || key == Qt::Key_Down)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        event->accept();
        emit transposeRequested(key == Qt::Key_Up ? 1 : -1);
        return;
    }
    const bool fresh = keyHistory_.lastPressWasFresh(event->key());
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
    const int before = verticalScrollBar()->value();
    QTextEdit::keyPressEvent(event);
    keepOnLineGrid(before);
}

void LyricsPane::keepOnLineGrid(int before)
{
    // Typing or an arrow key took the caret past the foot or the top: Qt
    // scrolled by pixels, so the top line would be cut until the next page
    // turn. The view moves by whole lines instead.
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    if (value == before)
        return;
    bar->setValue(lineGridValue(visualLines(document()), value, value > before, bar->maximum()));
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
