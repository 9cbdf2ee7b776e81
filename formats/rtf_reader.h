#pragma once

#include <QTextFormat>
#include <QtGlobal>

class QIODevice;
class QTextDocument;

// Reads Rich Text Format into a QTextDocument, replacing its content. Text
// with no font, size or colour of its own is left without them, so it takes
// the document's default font and the view's text colour; only such text on
// a light background (a yellow highlight, for one) is drawn black, as a
// word processor draws its automatic colour there, since the pane's yellow
// would vanish on it. That colour is marked as the reader's own
// (ReaderForeground) and is no colour of the file's.
class RtfReader
{
public:
    // Reads the whole device. False when the data is not rich text (it does
    // not begin with "{\rtf", spaces and line breaks allowed between the two);
    // the device is then left where it was and the caller reads it as plain
    // text. Nothing after the brace that closes the document is read, unless
    // that brace came too early and control words follow it.
    bool read(QIODevice *device, QTextDocument *document);

    // Spaces and line breaks taken between the "{" and "\rtf" of the header.
    static constexpr int maxHeaderSpace = 1024;
    // Groups nested deeper than this are dropped with their content.
    static constexpr int maxGroupDepth = 256;
    // Bytes read from the device at most; a longer file reads as if cut there.
    static constexpr qint64 maxInputBytes = 256 * 1024 * 1024;
    // Font and colour table entries past these counts are ignored.
    static constexpr int maxFonts = 1024;
    static constexpr int maxColors = 1024;
    // A char format property, true where the foreground is the black the
    // reader gave text with no colour of its own on a light background:
    // writers write such text without a colour.
    static constexpr int ReaderForeground = QTextFormat::UserProperty + 0x0c1c;
};
