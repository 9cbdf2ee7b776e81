#include "formats/rtf_tokenizer.h"

#include <limits>

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Bytes that end a text run: the three special characters and the control
// bytes that are dropped (tab stays text).
bool endsText(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return c == '\\' || c == '{' || c == '}' || (byte < 0x20 && c != '\t');
}

RtfToken tokenOf(RtfToken::Kind kind)
{
    RtfToken token;
    token.kind = kind;
    return token;
}

} // namespace

RtfTokenizer::RtfTokenizer(QByteArrayView data)
    : begin_(data.data()), pos_(data.data()), end_(data.data() + data.size())
{
}

RtfToken RtfTokenizer::next()
{
    while (pos_ < end_) {
        const char c = *pos_;
        if (c == '{') {
            ++pos_;
            return tokenOf(RtfToken::Kind::GroupStart);
        }
        if (c == '}') {
            ++pos_;
            return tokenOf(RtfToken::Kind::GroupEnd);
        }
        if (c == '\\') {
            // A control that yields nothing (an invalid \'hh) comes back as End.
            const RtfToken token = readControl();
            if (token.kind != RtfToken::Kind::End || pos_ == end_)
                return token;
            continue;
        }
        if (!endsText(c))
            return readText();
        ++pos_;
    }
    return {};
}

RtfToken RtfTokenizer::readText()
{
    const char *start = pos_;
    while (pos_ < end_ && !endsText(*pos_))
        ++pos_;
    RtfToken token = tokenOf(RtfToken::Kind::Text);
    token.bytes = QByteArrayView(start, pos_ - start);
    return token;
}

RtfToken RtfTokenizer::readControl()
{
    ++pos_; // the backslash
    if (pos_ == end_)
        return {};
    if (!isLetter(*pos_))
        return readSymbol();
    RtfToken token = readWord();
    if (token.bytes == QByteArrayView("bin"))
        readBinary(token);
    return token;
}

// A backslash and one non-letter. A backslash before CR or LF ends the
// paragraph; \'hh is one byte in hex.
RtfToken RtfTokenizer::readSymbol()
{
    const char c = *pos_++;
    if (c == '\r' || c == '\n') {
        RtfToken token = tokenOf(RtfToken::Kind::Word);
        token.bytes = QByteArrayView("par");
        return token;
    }
    if (c == '\'')
        return readHexByte();
    RtfToken token = tokenOf(RtfToken::Kind::Symbol);
    token.symbol = c;
    return token;
}

// End when the two hex digits are missing: a cut-off \'h ends the data,
// other characters after \' are read again as text.
RtfToken RtfTokenizer::readHexByte()
{
    if (end_ - pos_ < 2) {
        pos_ = end_;
        return {};
    }
    const int high = hexValue(pos_[0]);
    const int low = hexValue(pos_[1]);
    if (high < 0 || low < 0)
        return {};
    pos_ += 2;
    RtfToken token = tokenOf(RtfToken::Kind::HexByte);
    token.byte = static_cast<unsigned char>(high * 16 + low);
    return token;
}

// A word's name, its parameter if any, and the one space that may end it.
RtfToken RtfTokenizer::readWord()
{
    RtfToken token = tokenOf(RtfToken::Kind::Word);
    const char *nameStart = pos_;
    while (pos_ < end_ && isLetter(*pos_))
        ++pos_;
    token.bytes = QByteArrayView(nameStart, pos_ - nameStart);
    readParameter(token);
    if (pos_ < end_ && *pos_ == ' ')
        ++pos_;
    return token;
}

void RtfTokenizer::readParameter(RtfToken &token)
{
    bool negative = false;
    if (pos_ < end_ && *pos_ == '-' && end_ - pos_ > 1 && isDigit(pos_[1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ == end_ || !isDigit(*pos_))
        return;
    const long long value = readNumber();
    token.parameter = static_cast<int>(negative ? -value : value);
    token.hasParameter = true;
}

// Decimal digits, saturating at the int range however many there are.
long long RtfTokenizer::readNumber()
{
    constexpr long long limit = std::numeric_limits<int>::max();
    long long value = 0;
    while (pos_ < end_ && isDigit(*pos_)) {
        if (value <= limit)
            value = value * 10 + (*pos_ - '0');
        ++pos_;
    }
    return value > limit ? limit : value;
}

// The data of \binN: at most the bytes that are left, none for N <= 0.
void RtfTokenizer::readBinary(RtfToken &token)
{
    token.kind = RtfToken::Kind::Binary;
    const qsizetype left = end_ - pos_;
    const qsizetype length = token.parameter > 0 ? qMin<qsizetype>(token.parameter, left) : 0;
    token.bytes = QByteArrayView(pos_, length);
    pos_ += length;
}
