#pragma once

#include <QByteArrayView>

// One piece of Rich Text Format input.
struct RtfToken
{
    enum class Kind {
        End,        // no more input
        GroupStart, // {
        GroupEnd,   // }
        Word,       // \name with an optional parameter
        Symbol,     // \ and one non-letter: \~ \- \_ \* \\ \{ \} ...
        HexByte,    // \'hh
        Text,       // a run of literal bytes
        Binary,     // the data of \binN
    };
    Kind kind = Kind::End;
    QByteArrayView bytes;      // Word: the name; Text and Binary: the bytes
    int parameter = 0;         // Word: the parameter when hasParameter
    bool hasParameter = false; // Word: whether a parameter followed the name
    char symbol = 0;           // Symbol: the character after the backslash
    unsigned char byte = 0;    // HexByte: the byte's value
};

// Splits Rich Text Format bytes into tokens in one pass. CR, LF and other
// control bytes except tab are dropped; a backslash before CR or LF is the
// word "par". Parameters saturate at the int range; \binN takes at most the
// bytes that are left and no bytes for a negative N. Never reads past the end.
class RtfTokenizer
{
public:
    // Tokenizes data, which must outlive the tokenizer.
    explicit RtfTokenizer(QByteArrayView data);
    // The next token; End once the data is used up.
    RtfToken next();
    // How many bytes of the data the tokens so far took.
    qsizetype position() const { return pos_ - begin_; }

    // The longest control word name read as a known word.
    static constexpr int maxWordLength = 32;

private:
    RtfToken readControl();
    RtfToken readSymbol();
    RtfToken readHexByte();
    RtfToken readWord();
    void readParameter(RtfToken &token);
    long long readNumber();
    void readBinary(RtfToken &token);
    RtfToken readText();

    const char *begin_;
    const char *pos_;
    const char *end_;
};
