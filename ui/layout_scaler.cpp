#include "ui/layout_scaler.h"

#include "ui/mul_div.h"
#include "ui/layout_scaler_testing.h"
#include "ui/lyrics_pane.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <QtMath>

#include <algorithm>

namespace {

int previousWidth = LayoutWidth;

// How long after the window shows a window manager may take to put a frame
// round it; with none (a bare X server, offscreen) the layout settles then.
constexpr int FrameGraceMs = 250;

// The frame is read from the window system each time: the widget's own copy
// of it is brought up to date only when the window moves, and a window
// manager may change the frame after it has resized the window.
QMargins frameOf(const QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

// A font's character height in pixels, the way a point size draws at dpi.
int pixelHeight(const QFont &font, int dpi)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return MulDiv(qRound(font.pointSizeF()), dpi, 72);
}

// The pane's font at points * M / D. Each new font makes the pane lay out all
// of its text again, so an unchanged size is not set again, and a new font
// goes in before the new bounds: the pane then lays out once for both, and
// finds the line to keep on top only after its new size.
void scalePaneFontOf(LyricsPane *pane, int M, int D, int dpi)
{
    const QFont font = pane->paneFont();
    const QFont scaled = fontAtPoints(font, MulDiv(fontPoints(font, dpi), M, D), dpi);
    if (scaled != font || scaled != pane->document()->defaultFont())
        pane->changePaneFont(scaled);
}

const LayoutScaler &scalerOf(const QWidget &window)
{
    const auto *scaler = window.findChild<LayoutScaler *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(scaler);
    return *scaler;
}

} // namespace

const int &PreviousWidth = previousWidth;

void resetPreviousWidth()
{
    previousWidth = LayoutWidth;
}

QSize outerSize(const QWidget *window)
{
    const QMargins frame = frameOf(window);
    return window->size().grownBy(frame);
}

int screenDpiY(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    return dpi > 0 ? dpi : 96;
}

int fontPoints(const QFont &font, int dpi)
{
    return -MulDiv(-pixelHeight(font, dpi), 72, dpi);
}

QFont fontAtPoints(const QFont &font, int points, int dpi)
{
    QFont result = font;
    // A font cannot be drawn zero pixels high: the smallest size is one pixel.
    result.setPixelSize(std::max(1, MulDiv(points, dpi, 72)));
    return result;
}

bool layoutSettled(const QWidget &window)
{
    return scalerOf(window).layoutSettled_;
}

QRect paneBounds(const QWidget &window)
{
    return scalerOf(window).paneBounds_;
}

LayoutScaler::LayoutScaler(QMainWindow *window, QScrollArea *area, LyricsPane *pane, QWidget *selector)
    : QObject(window), window_(window), area_(area), pane_(pane), selector_(selector), paneBounds_(pane->geometry())
{
    onResize = [this] { rescale(); };
    updateScrollExtent();

    settleTimer_ = new QTimer(this);
    settleTimer_->setInterval(10);
    connect(settleTimer_, &QTimer::timeout, this, [this] { settleLayout(); });
    // The window manager's parts of one change come within a few
    // milliseconds of each other; a frame it changes late is caught by the
    // second look.
    for (auto [timer, interval] : {std::pair{&quietTimer_, 40}, std::pair{&lateTimer_, 400}}) {
        *timer = new QTimer(this);
        (*timer)->setSingleShot(true);
        (*timer)->setInterval(interval);
        connect(*timer, &QTimer::timeout, this, [this] { checkOuterWidth(); });
    }
}

void LayoutScaler::rescale()
{
    const int width = outerSize(window_).width();
    // No ratio is formed with a width of 0 (a window not yet sized): the
    // last real width stays the reference.
    if (width <= 0)
        return;
    if (previousWidth > 0)
        ScaleContents(width, previousWidth);
    previousWidth = outerSize(window_).width();
}

void LayoutScaler::ScaleContents(int M, int D)
{
    const int dpi = screenDpiY(window_);

    if (M != D) {
        // Back to the origin first, so nothing is scaled from a scrolled position.
        area_->horizontalScrollBar()->setValue(0);
        area_->verticalScrollBar()->setValue(0);

        // The pane scales from the bounds kept for it, not from the height it
        // shows, so a later step back lands on the same numbers.
        const QRect pane = paneBounds_;
        const int paneX = MulDiv(pane.x(), M, D);
        const int paneY = MulDiv(pane.y(), M, D);
        paneBounds_ = QRect(paneX, paneY, MulDiv(pane.x() + pane.width(), M, D) - paneX,
                            MulDiv(pane.y() + pane.height(), M, D) - paneY);
        scalePaneFontOf(pane_, M, D, dpi);

        // The selector's height is the one its font gives it.
        const QRect selector = selector_->geometry();
        const int selectorX = MulDiv(selector.x(), M, D);
        const int selectorY = MulDiv(selector.y(), M, D);
        selector_->setGeometry(selectorX, selectorY, MulDiv(selector.x() + selector.width(), M, D) - selectorX,
                               selector.height());
    }

    // The window font is recomputed from its whole-point size on every call.
    // It is the controls' container's font: the menu bar keeps its own.
    QWidget *content = area_->widget();
    const QFont windowFont = content->font();
    const int selectorHint = selector_->sizeHint().height();
    content->setFont(fontAtPoints(windowFont, MulDiv(fontPoints(windowFont, dpi), M, D), dpi));
    // The selector's fixed height follows its font by as much as the
    // toolkit's own height for that font changed.
    const int heightChange = selector_->sizeHint().height() - selectorHint;
    if (heightChange != 0)
        selector_->resize(selector_->width(), selector_->height() + heightChange);

    // Whatever the width did, the pane shows no more than the client area holds.
    fitPaneToClientArea();
    // A new font whose pane kept its size still keeps the line on top.
    pane_->keepPendingPlace();
}

void LayoutScaler::updateScrollExtent()
{
    int right = 0;
    int bottom = 0;
    for (QWidget *control : {static_cast<QWidget *>(pane_), selector_}) {
        if (control->isHidden())
            continue;
        right = std::max(right, control->x() + control->width());
        bottom = std::max(bottom, control->y() + control->height());
    }
    area_->widget()->resize(right, bottom);
}

void LayoutScaler::fitPaneToClientArea()
{
    QSize area = area_->maximumViewportSize();
    // Controls wider than the area bring the horizontal bar, which takes its height.
    const int right = std::max(paneBounds_.right(), selector_->geometry().right()) + 1;
    if (right > area.width())
        area.rheight() -= area_->horizontalScrollBar()->sizeHint().height();
    // The pane keeps below it the margin it has at its left; a window too
    // short for that still shows one whole line, and the window scrolls.
    const int margin = paneBounds_.x();
    const int oneLine = pane_->fontMetrics().lineSpacing() + 2 * pane_->frameWidth()
                        + 2 * qCeil(pane_->document()->documentMargin());
    const int lowest = std::min(paneBounds_.height(), oneLine);
    const int height = std::clamp(area.height() - margin - paneBounds_.y(), lowest, paneBounds_.height());
    const QRect shown(paneBounds_.topLeft(), QSize(paneBounds_.width(), height));
    if (pane_->geometry() != shown)
        pane_->setGeometry(shown);
    updateScrollExtent();
}

void LayoutScaler::windowResized(bool spontaneous)
{
    // Before the layout settles a size change is the window manager's frame
    // or its first placement: the scaling waits for the settled size.
    if (!layoutSettled_) {
        fitPaneToClientArea();
        return;
    }
    // A size the program set takes effect at once. One the window manager
    // gives (maximise, a drag) arrives in several parts, size, frame and
    // state, each of which can show a width the window never really has:
    // the scaling takes the width once they have all arrived.
    if (!spontaneous) {
        onResize();
        return;
    }
    fitPaneToClientArea();
    watchOuterWidth();
}

// A window manager may change the frame without resizing the window (its
// borders go when it maximises): the outer width changes all the same.
void LayoutScaler::windowMoved()
{
    if (layoutSettled_)
        watchOuterWidth();
}

void LayoutScaler::windowStateChanged()
{
    if (layoutSettled_)
        watchOuterWidth();
}

// The first part of a change starts the wait and later parts do not prolong
// it, so a drag still scales step by step, a few times a second.
void LayoutScaler::watchOuterWidth()
{
    if (!quietTimer_->isActive())
        quietTimer_->start();
    lateTimer_->start();
}

void LayoutScaler::checkOuterWidth()
{
    if (outerSize(window_).width() != previousWidth)
        onResize();
    else
        fitPaneToClientArea();
}

void LayoutScaler::windowShown()
{
    if (layoutSettled_ || settleTimer_->isActive())
        return;
    shownFor_.start();
    settleTimer_->start();
}

// Waits for the window manager's frame (or the grace time without one), then
// gives the window its start size unless the window manager already chose a
// size (maximised or tiled it), and scales for whatever width it has then.
void LayoutScaler::settleLayout()
{
    const QMargins frame = frameOf(window_);
    const bool sizeChosen = window_->isMaximized() || window_->isFullScreen()
                            || window_->size() != QSize(LayoutWidth, LayoutHeight);
    if (frame.isNull() && !sizeChosen && shownFor_.elapsed() < FrameGraceMs)
        return;
    settleTimer_->stop();
    if (!frame.isNull() && !sizeChosen)
        applyStartSize(frame);
    layoutSettled_ = true;
    checkOuterWidth();
}

// The window is 640 x 480 with its frame when the client area left inside
// then holds the whole layout with its margins; under a taller title bar or
// wider borders the area inside the frame is 640 x 480 instead. The width it
// takes is its layout width on this desktop, where scaling starts from.
void LayoutScaler::applyStartSize(const QMargins &frame)
{
    const QSize inside(LayoutWidth - frame.left() - frame.right(), LayoutHeight - frame.top() - frame.bottom());
    const int margin = paneBounds_.x();
    const int right = std::max(paneBounds_.right(), selector_->geometry().right()) + 1 + margin;
    const int bottom = paneBounds_.bottom() + 1 + margin;
    const int menu = window_->menuWidget() ? window_->menuWidget()->sizeHint().height() : 0;
    if (inside.width() >= right && inside.height() - menu >= bottom) {
        window_->resize(inside);
    } else {
        previousWidth = LayoutWidth + frame.left() + frame.right();
    }
}
