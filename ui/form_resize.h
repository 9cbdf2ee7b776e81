#pragma once

#include <QFont>

class QWidget;

// The window's outer width at the end of the last FormResize; 640, the
// layout's width, until the first resize.
extern int PreviousWidth;

// Sets PreviousWidth back to the layout's width, as at start-up.
void resetPreviousWidth();

// The logical dots per inch in the vertical direction of the widget's screen
// (the primary screen for null), as a whole number.
int screenDpiY(const QWidget *widget);

// The font's size in whole points at dpi: a pixel height is converted from
// pixels, a point size is first turned into the pixel height it draws with.
int fontPoints(const QFont &font, int dpi);

// The same font at a new size in whole points, held as a pixel height at dpi
// (at least one pixel); face, style and the rest stay as they were.
QFont fontAtPoints(const QFont &font, int points, int dpi);
