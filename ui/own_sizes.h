#pragma once

#include <QFont>
#include <QTextCharFormat>

class QTextDocument;

// A song's own sizes: the point sizes its file gives its text (an RTF song
// has them), shown at the pane's scale, that is, times the ratio of the
// pane's font to the first font it was given. The own size rides along in
// each format, so the shown size can change as often as the window does and
// Save still writes the file's own.

// The property that holds a format's own size, in points.
inline constexpr int OwnPointSize = QTextFormat::UserProperty + 0x0c1a;

// Gives a format with a size of its own the size `scale` times it; a size
// that has not been taken as the text's own yet is taken as shown at
// `shownScale`. True when the format changed.
bool scaleOwnSize(QTextCharFormat &format, qreal shownScale, qreal scale);

// A font's character height in pixels at dpi.
qreal fontPixels(const QFont &font, int dpi);

// Shows every own size in the document at `scale` times it, in one edit
// that Undo does not take back (the undo history is kept off meanwhile) and
// that lays out nothing until it is done. `shownScale` is the scale shown
// until now. True when any size changed.
bool showOwnSizesAt(QTextDocument *document, qreal shownScale, qreal scale);
