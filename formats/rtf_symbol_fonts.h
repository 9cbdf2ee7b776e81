#pragma once

#include <QString>

// The symbol fonts whose glyphs rich text files address by byte (or by the
// private-use characters U+F020..U+F0FF, which stand for those bytes) and
// whose drawings have Unicode characters of their own.
enum class SymbolFont : quint8 {
    None,      // an ordinary font: bytes are text in a code page
    Symbol,    // Symbol and its clones: Greek letters, mathematical signs, bullets, arrows
    Wingdings, // Wingdings: list bullets, boxes, check marks, arrows, pointing hands
};

// The symbol font a font table entry names, by its family; a \fcharset2
// font with no name draws as Symbol. Fonts of other names are ordinary.
SymbolFont symbolFontOf(QStringView family, bool symbolCharset = false);

// The Unicode character the font draws at position (0x20..0xFF), or 0 when
// it draws nothing with a Unicode equivalent there.
char16_t symbolFontCharacter(SymbolFont font, unsigned char position);

// Appends the characters the font draws for bytes to out; a byte that draws
// no known character reads as Windows-1252.
void decodeSymbolFont(SymbolFont font, QByteArrayView bytes, QString &out);
