#pragma once

class QIODevice;
class QTextDocument;

// Writes a QTextDocument as Rich Text Format: fonts, sizes, bold, italic,
// underline, strike-out, capitals and small capitals, superscript and
// subscript, text and background colours, paragraph alignment, paragraphs
// and line breaks. Every character outside printable ASCII is written as \uN
// with a Windows-1252 fall-back byte as \'hh (\'3f, a "?", where that code
// page has none). Text with no font, size or colour of its own, or a fully
// transparent one, is written without one, so it keeps taking the view's;
// so is text whose only colour is the black the reader gave it on a light
// background. A font name goes in the code page of a character set that
// holds it, named by \fcharset (\'hh beyond ASCII), or as \uN where no
// single one does.
// Pictures and other embedded objects are left out.
class RtfWriter
{
public:
    // Writes the whole document to the device. False when the device cannot
    // be written to; what reached it by then is incomplete.
    bool write(const QTextDocument *document, QIODevice *device);
};
