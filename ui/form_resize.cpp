#include "ui/form_resize.h"

#include "ui/mul_div.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

// The layout's outer width, where scaling starts from.
constexpr int StartWidth = 640;

} // namespace

int PreviousWidth = StartWidth;

void resetPreviousWidth()
{
    PreviousWidth = StartWidth;
}

int screenDpiY(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    return dpi > 0 ? dpi : 96;
}

namespace {

// A font's character height in pixels, the way a point size draws at dpi.
int pixelHeight(const QFont &font, int dpi)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return MulDiv(qRound(font.pointSizeF()), dpi, 72);
}

} // namespace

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

namespace {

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

} // namespace

void TForm1::FormResize(QObject *)
{
    const int width = outerWidth();
    // No ratio is formed with a width of 0 (a window not yet sized): the
    // last real width stays the reference.
    if (width <= 0)
        return;
    if (PreviousWidth > 0)
        ScaleContents(width, PreviousWidth);
    PreviousWidth = outerWidth();
}

void TForm1::ScaleContents(int M, int D)
{
    const int dpi = screenDpiY(this);

    if (M != D) {
        // Back to the origin first, so nothing is scaled from a scrolled position.
        clientArea()->horizontalScrollBar()->setValue(0);
        clientArea()->verticalScrollBar()->setValue(0);

        // The pane scales from the bounds the scaling keeps for it, not from
        // the height it shows, so a later step back lands on the same numbers.
        const QRect pane = paneBounds_;
        const int paneX = MulDiv(pane.x(), M, D);
        const int paneY = MulDiv(pane.y(), M, D);
        paneBounds_ = QRect(paneX, paneY, MulDiv(pane.x() + pane.width(), M, D) - paneX,
                            MulDiv(pane.y() + pane.height(), M, D) - paneY);
        scalePaneFontOf(RichEdit1, M, D, dpi);

        // The selector's height is the one its font gives it.
        const QRect selector = ComboBox1->geometry();
        const int selectorX = MulDiv(selector.x(), M, D);
        const int selectorY = MulDiv(selector.y(), M, D);
        ComboBox1->setGeometry(selectorX, selectorY, MulDiv(selector.x() + selector.width(), M, D) - selectorX,
                               selector.height());
    }

    // The window font is recomputed from its whole-point size on every call.
    // It is the controls' container's font: the menu bar keeps its own.
    const QFont windowFont = clientContent()->font();
    const int selectorHint = ComboBox1->sizeHint().height();
    clientContent()->setFont(fontAtPoints(windowFont, MulDiv(fontPoints(windowFont, dpi), M, D), dpi));
    // The selector's fixed height follows its font by as much as the
    // toolkit's own height for that font changed.
    const int heightChange = ComboBox1->sizeHint().height() - selectorHint;
    if (heightChange != 0)
        ComboBox1->resize(ComboBox1->width(), ComboBox1->height() + heightChange);

    // Whatever the width did, the pane shows no more than the client area holds.
    fitPaneToClientArea();
    // A new font whose pane kept its size still keeps the line on top.
    RichEdit1->keepPendingPlace();
}
