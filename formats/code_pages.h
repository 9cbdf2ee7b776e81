#pragma once

#include <QByteArrayView>
#include <QString>

// Decodes 8-bit text of the Windows, OEM and Mac code pages that rich text
// files name into Unicode. Windows-1252 and the Mac single-byte code pages
// the C library lacks are built in; the others go through
// the C library's iconv, opened once per code page and thread and kept
// (opening one loads a module, too slow to repeat for every file).
class CodePageDecoder
{
public:
    // Appends the text of bytes in codePage to out; a code page this decoder
    // does not know reads as Windows-1252, bytes it cannot map as U+FFFD.
    static void decode(int codePage, QByteArrayView bytes, QString &out);

private:
    static void *converterFor(int codePage);
    static void decodeWithIconv(void *handle, QByteArrayView bytes, QString &out);
};

// Appends the Windows-1252 text of bytes to out.
void decodeWindows1252(QByteArrayView bytes, QString &out);

// Appends the Windows-1252 bytes of text to out; false, with out as it was,
// when a character has no byte in that code page.
bool encodeWindows1252(QStringView text, QByteArray &out);

// Appends the bytes of text in codePage (1252 or one the C library's iconv
// converts to) to out; false, with out as it was, when a character has no
// bytes in that code page that read back as itself, or the code page is not
// known here.
bool encodeCodePage(int codePage, QStringView text, QByteArray &out);

// The code page of a font character set (\fcharset), or 0 when the set
// names none and the document's code page applies.
int codePageForCharset(int charset);
