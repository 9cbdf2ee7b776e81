#include "ui/own_sizes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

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

bool showOwnSizesAt(QTextDocument *document, qreal shownScale, qreal scale)
{
    struct Change
    {
        int from;
        int to; // -1: the paragraph mark's format
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCharFormat mark = block.charFormat();
        if (scaleOwnSize(mark, shownScale, scale))
            changes.push_back({block.position(), -1, mark});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (scaleOwnSize(format, shownScale, scale))
                changes.push_back({fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    if (changes.empty())
        return false;
    // Nothing is laid out while the sizes change: afterwards the layout
    // starts again from the top and goes only as far as the view needs, as
    // for a new font, instead of over every line that changed.
    const bool undo = document->isUndoRedoEnabled();
    const bool modified = document->isModified();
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
    document->setModified(modified);
    return true;
}
