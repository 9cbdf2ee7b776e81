#pragma once

#include <QString>

class QIODevice;
class QTextDocument;

// Reads Rich Text Format into a QTextDocument, replacing its content. Text
// with no font, size or colour of its own is left without them, so it takes
// the document's default font and the view's text colour.
class RtfReader
{
public:
    // Reads the whole device. False when the data is not rich text (it does
    // not begin with "{\rtf"); the caller then reads it as plain text.
    bool read(QIODevice *device, QTextDocument *document);
    // Why the last read() returned false.
    QString errorString() const { return error_; }

private:
    QString error_;
};
