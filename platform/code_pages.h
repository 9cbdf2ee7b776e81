#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>

// Decodes 8-bit text of the Windows, OEM and Mac code pages that rich text
// files name into Unicode. Windows-1252 is built in; the others go through
// the C library's iconv, opened once per code page and kept.
class CodePageDecoder
{
public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    // Appends the text of bytes in codePage to out; a code page this decoder
    // does not know reads as Windows-1252, bytes it cannot map as U+FFFD.
    void decode(int codePage, QByteArrayView bytes, QString &out);
    // True when codePage decodes as itself rather than as Windows-1252.
    bool isSupported(int codePage);

private:
    struct Converter
    {
        int codePage = 0;
        void *handle = nullptr;
    };
    void *converterFor(int codePage);
    void decodeWithIconv(void *handle, QByteArrayView bytes, QString &out);

    static constexpr int maxConverters = 48;
    std::array<Converter, maxConverters> converters_{};
    int converterCount_ = 0;
};

// Appends the Windows-1252 text of bytes to out.
void decodeWindows1252(QByteArrayView bytes, QString &out);

// The code page of a font character set (\fcharset), or 0 when the set
// names none and the document's code page applies.
int codePageForCharset(int charset);
