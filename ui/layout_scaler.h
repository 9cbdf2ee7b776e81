#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>

class LyricsPane;
class QMainWindow;
class QScrollArea;
class QTimer;
class QWidget;

// The window's outer size in its layout. Scaling starts from this width.
inline constexpr int LayoutWidth = 640;
inline constexpr int LayoutHeight = 480;

// The window's outer width at the end of the last FormResize; LayoutWidth
// until the first resize. Only the scaling writes it.
extern const int &PreviousWidth;

// Sets PreviousWidth back to the layout's width, as at start-up.
void resetPreviousWidth();

// The window's outer size, frame included where a window manager draws one;
// without a frame, the window's own size.
QSize outerSize(const QWidget *window);

// The logical dots per inch in the vertical direction of the widget's screen
// (the primary screen for null), as a whole number.
int screenDpiY(const QWidget *widget);

// The font's size in whole points at dpi: a pixel height is converted from
// pixels, a point size is first turned into the pixel height it draws with.
int fontPoints(const QFont &font, int dpi);

// The same font at a new size in whole points, held as a pixel height at dpi
// (at least one pixel); face, style and the rest stay as they were.
QFont fontAtPoints(const QFont &font, int points, int dpi);

// Scales the window's two controls and fonts with the window's outer width.
// It keeps the pane's bounds as the scaling computes them (the pane shows at
// them with its height cut to the client area), waits for the window's
// start-up size and for each size change to settle, and owns PreviousWidth.
class LayoutScaler : public QObject
{
    Q_OBJECT
public:
    // Scales `pane` and `selector`, the controls in `area`'s widget (whose
    // font is the window font), for `window`, whose child it becomes. The
    // pane's geometry now is its layout bounds.
    LayoutScaler(QMainWindow *window, QScrollArea *area, LyricsPane *pane, QWidget *selector);

    // Called when the window's width is to be scaled for: once the layout has
    // settled, for each size the program sets, and for each size change the
    // window system makes once all of its parts have arrived. Runs rescale()
    // until the window sets its own resize handler.
    std::function<void()> onResize;

    // Scales from PreviousWidth to the window's outer width now, then stores
    // that width in PreviousWidth. Nothing for a width of 0.
    void rescale();

    // The window's events, passed on after the window has handled them.
    void windowResized(bool spontaneous);
    void windowMoved();
    void windowStateChanged();
    void windowShown();

private:
    // Scales the controls' bounds, the pane's font and the window's font by
    // M / D (the new and the previous outer width).
    void ScaleContents(int M, int D);
    // Shows the pane at its kept bounds, its bottom edge kept inside the
    // client area by the pane's left margin (at least one line stays in view).
    void fitPaneToClientArea();
    // Resizes the scrolled content to the controls' extents (largest right
    // and bottom edges), so every part of them can be scrolled to.
    void updateScrollExtent();
    void settleLayout();
    void watchOuterWidth();
    void checkOuterWidth();
    void applyStartSize(const QMargins &frame);

    QMainWindow *window_;
    QScrollArea *area_;
    LyricsPane *pane_;
    QWidget *selector_;
    // The layout's pane bounds, scaled step by step with the window's width.
    QRect paneBounds_;
    QTimer *settleTimer_ = nullptr;
    QTimer *quietTimer_ = nullptr;
    QTimer *lateTimer_ = nullptr;
    QElapsedTimer shownFor_;
    // True once the window has its start-up size on this desktop; a size
    // change before that is held back and scaled for when it settles.
    bool layoutSettled_ = false;

    friend bool layoutSettled(const QWidget &window);
    friend QRect paneBounds(const QWidget &window);
};
