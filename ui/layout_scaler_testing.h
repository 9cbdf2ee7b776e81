#pragma once

// What tests may see of a window's scaling beyond what the window shows.

#include <QRect>

class QWidget;

// True once the window has its start-up size on this desktop and scales for
// its width; `window` is the main window.
bool layoutSettled(const QWidget &window);

// The pane's bounds as the scaling keeps them: the layout's bounds, scaled
// step by step with the window's width. The pane shows at these bounds with
// its height cut to what the client area holds.
QRect paneBounds(const QWidget &window);
