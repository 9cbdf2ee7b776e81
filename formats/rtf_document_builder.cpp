#include "formats/rtf_document_builder.h"

#include "formats/code_pages.h"
#include "formats/rtf_reader.h"
#include "formats/rtf_tokenizer.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace {

double linear(int component)
{
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// True for a background black text reads better on than the pane's yellow:
// a relative luminance above 0.171, where the two contrast equally.
bool isLight(const QColor &background)
{
    const double luminance = 0.2126 * linear(background.red()) + 0.7152 * linear(background.green())
                             + 0.0722 * linear(background.blue());
    return luminance > 0.171;
}

} // namespace

RtfDocumentBuilder::RtfDocumentBuilder(QTextDocument *document) : document_(document), cursor_(document)
{
    stack_.reserve(64);
    stack_.push_back(GroupState());
}

void RtfDocumentBuilder::build(QByteArrayView data)
{
    const bool undo = document_->isUndoRedoEnabled();
    document_->setUndoRedoEnabled(false);
    document_->clear();
    cursor_ = QTextCursor(document_);
    cursor_.beginEditBlock();
    RtfTokenizer tokenizer(data);
    for (RtfToken token = tokenizer.next(); token.kind != RtfToken::Kind::End; token = tokenizer.next()) {
        handle(token);
        if (documentClosed_) {
            // What follows the document's closing brace is no part of it,
            // unless the brace came too early and the text goes on with
            // control words: then it is read as if the brace were not there.
            // One look ahead serves every brace up to the word it found, so
            // the data is looked through at most twice.
            documentClosed_ = false;
            const qsizetype here = tokenizer.position();
            if (here >= knownWordEnd_) {
                knownWordEnd_ = nextKnownWordEnd(data, here);
                if (knownWordEnd_ < 0)
                    break;
            }
        }
    }
    finish();
    cursor_.endEditBlock();
    document_->setUndoRedoEnabled(undo);
}

void RtfDocumentBuilder::handle(const RtfToken &token)
{
    if (overflow_ > 0) {
        skipOverflow(token.kind);
        groupJustOpened_ = false;
        return;
    }
    if (starPending_)
        starredGroup(token);
    switch (token.kind) {
    case RtfToken::Kind::GroupStart:
        groupStart();
        groupJustOpened_ = true;
        return;
    case RtfToken::Kind::GroupEnd:
        groupEnd();
        break;
    case RtfToken::Kind::Text:
        textToken(token.bytes);
        break;
    default:
        control(token);
        break;
    }
    groupJustOpened_ = false;
}

// Where the first control word the reader knows after position ends in
// data; -1 when none follows.
qsizetype RtfDocumentBuilder::nextKnownWordEnd(QByteArrayView data, qsizetype position)
{
    RtfTokenizer tokenizer(data.sliced(position));
    for (RtfToken token = tokenizer.next(); token.kind != RtfToken::Kind::End; token = tokenizer.next()) {
        if (token.kind == RtfToken::Kind::Word && findWord(token.bytes))
            return position + tokenizer.position();
    }
    return -1;
}

// Inside groups past the depth cap only the braces count, to find the end.
void RtfDocumentBuilder::skipOverflow(RtfToken::Kind kind)
{
    if (kind == RtfToken::Kind::GroupStart)
        ++overflow_;
    else if (kind == RtfToken::Kind::GroupEnd)
        --overflow_;
}

// A \u fallback skips its characters from the start of the run of text.
void RtfDocumentBuilder::textToken(QByteArrayView bytes)
{
    const qsizetype skipped = qMin<qsizetype>(fallbackLeft_, bytes.size());
    fallbackLeft_ -= int(skipped);
    text(bytes.sliced(skipped));
}

// A control token; each one counts as one character of a \u fallback.
void RtfDocumentBuilder::control(const RtfToken &token)
{
    if (fallbackLeft_ > 0) {
        --fallbackLeft_;
        return;
    }
    switch (token.kind) {
    case RtfToken::Kind::HexByte:
        hexByte(token.byte);
        return;
    case RtfToken::Kind::Symbol:
        symbol(token.symbol);
        return;
    case RtfToken::Kind::Word:
        word(token);
        return;
    default:
        return; // binary data has no place in the text
    }
}

void RtfDocumentBuilder::hexByte(unsigned char byte)
{
    const char c = char(byte);
    text(QByteArrayView(&c, 1));
}

void RtfDocumentBuilder::groupStart()
{
    fallbackLeft_ = 0;
    if (int(stack_.size()) >= RtfReader::maxGroupDepth) {
        overflow_ = 1;
        return;
    }
    stack_.push_back(stack_.back());
}

void RtfDocumentBuilder::groupEnd()
{
    fallbackLeft_ = 0;
    // The outermost group never closes: extra closing braces are ignored,
    // and like the document's own closing brace may end what is read.
    if (stack_.size() <= 1) {
        documentClosed_ = true;
        return;
    }
    const Destination leaving = state().destination;
    stack_.pop_back();
    if (stack_.size() == 1)
        documentClosed_ = true;
    if (leaving == Destination::FontTable && state().destination != Destination::FontTable)
        commitFont();
}

// Bytes of text in the code page of the current font.
void RtfDocumentBuilder::text(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    switch (state().destination) {
    case Destination::Text:
        break;
    case Destination::FontTable:
        fontTableText(bytes);
        return;
    case Destination::ColorTable:
        colorTableText(bytes);
        return;
    case Destination::Skip:
        return;
    }
    if (!beginRun())
        return;
    const int codePage = currentCodePage();
    if (codePage != bytesCodePage_)
        flushBytes();
    bytesCodePage_ = codePage;
    bytes_.append(bytes);
}

// One character that does not depend on the code page.
void RtfDocumentBuilder::character(char16_t c)
{
    if (state().destination != Destination::Text || !beginRun())
        return;
    flushBytes();
    settleSurrogate();
    runText_.append(QChar(c));
}

// The character of \uN; N below zero counts from 65536, as old writers
// wrote the upper half of the range.
void RtfDocumentBuilder::unicode(int value)
{
    if (state().destination != Destination::Text || !beginRun())
        return;
    flushBytes();
    char32_t code = value < 0 ? char32_t(value + 65536) : char32_t(value);
    if (value < -32768 || code > 0x10FFFF)
        code = QChar::ReplacementCharacter;
    if (code >= 0xF020 && code <= 0xF0FF)
        code = symbolFontCode(code);
    if (QChar::isLowSurrogate(code) && highSurrogate_) {
        runText_.append(QChar(highSurrogate_));
        runText_.append(QChar(char16_t(code)));
        highSurrogate_ = 0;
        return;
    }
    settleSurrogate();
    appendCodePoint(code);
}

// A high surrogate waits for its low half; a lone low one shows as U+FFFD.
void RtfDocumentBuilder::appendCodePoint(char32_t code)
{
    if (QChar::isHighSurrogate(code)) {
        highSurrogate_ = char16_t(code);
    } else if (QChar::isLowSurrogate(code)) {
        runText_.append(QChar(QChar::ReplacementCharacter));
    } else if (QChar::requiresSurrogates(code)) {
        runText_.append(QChar(QChar::highSurrogate(code)));
        runText_.append(QChar(QChar::lowSurrogate(code)));
    } else {
        runText_.append(QChar(char16_t(code)));
    }
}

// Makes the run being collected the one of the current character
// properties; false when the text is hidden.
bool RtfDocumentBuilder::beginRun()
{
    const CharState &chars = state().chars;
    if (chars.hidden)
        return false;
    if (!(chars == runState_)) {
        flushRun();
        runState_ = chars;
    }
    paragraphAlignment_ = state().alignment;
    return true;
}

int RtfDocumentBuilder::currentCodePage() const
{
    const int number = stack_.back().chars.font >= 0 ? stack_.back().chars.font : defaultFont_;
    const auto found = fonts_.constFind(number);
    if (found != fonts_.cend() && found->codePage)
        return found->codePage;
    return documentCodePage_;
}

// Symbol fonts use the private-use characters U+F020..U+F0FF for their
// positions 0x20..0xFF; those show as what the font draws there. A run in an
// ordinary font whose associated font is a symbol font (as LibreOffice writes
// a list bullet: \hich\af1\loch\f0 with Symbol as font 1) draws them with
// that symbol font.
char32_t RtfDocumentBuilder::symbolFontCode(char32_t code) const
{
    const auto position = static_cast<unsigned char>(code - 0xF000);
    SymbolFont font = symbolFontOfCodePage(currentCodePage());
    if (font == SymbolFont::None)
        font = associatedSymbolFont(position);
    if (font == SymbolFont::None)
        return code;
    const char16_t drawn = symbolFontCharacter(font, position);
    return drawn ? drawn : code;
}

// The symbol font among the associated fonts of the current group, that of
// the position's own class (low or high byte) first; None when none is one.
SymbolFont RtfDocumentBuilder::associatedSymbolFont(unsigned char position) const
{
    const std::array<int, 3> &associated = stack_.back().associatedFonts;
    const CharClass own = position < 0x80 ? LowChars : HighChars;
    const CharClass other = own == LowChars ? HighChars : LowChars;
    for (const CharClass charClass : {own, other, DoubleChars}) {
        const auto found = fonts_.constFind(associated[charClass]);
        if (found != fonts_.cend() && found->codePage < 0)
            return symbolFontOfCodePage(found->codePage);
    }
    return SymbolFont::None;
}

void RtfDocumentBuilder::flushBytes()
{
    if (bytes_.isEmpty())
        return;
    settleSurrogate();
    if (bytesCodePage_ < 0)
        decodeSymbolFont(symbolFontOfCodePage(bytesCodePage_), bytes_, runText_);
    else
        CodePageDecoder::decode(bytesCodePage_, bytes_, runText_);
    bytes_.clear();
}

// A high surrogate not followed by its low half shows as U+FFFD.
void RtfDocumentBuilder::settleSurrogate()
{
    if (highSurrogate_) {
        runText_.append(QChar(QChar::ReplacementCharacter));
        highSurrogate_ = 0;
    }
}

void RtfDocumentBuilder::flushRun()
{
    flushBytes();
    settleSurrogate();
    if (runText_.isEmpty())
        return;
    cursor_.insertText(runText_, formatFor(runState_));
    runText_.clear();
    blockHasText_ = true;
}

void RtfDocumentBuilder::endParagraph()
{
    flushRun();
    closeBlock(state().alignment);
    cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
    blockHasText_ = false;
    paragraphAlignment_ = Qt::AlignLeft;
}

void RtfDocumentBuilder::closeBlock(Qt::Alignment alignment)
{
    if (alignment != Qt::AlignLeft) {
        QTextBlockFormat format;
        format.setAlignment(alignment);
        cursor_.setBlockFormat(format);
    }
    // An empty line is as tall as the text it would hold.
    if (!blockHasText_ && !state().chars.hidden)
        cursor_.setBlockCharFormat(formatFor(state().chars));
}

// The last paragraph keeps the alignment its text had, though the groups
// that set it have closed by now.
void RtfDocumentBuilder::finish()
{
    flushRun();
    closeBlock(blockHasText_ ? paragraphAlignment_ : state().alignment);
}

QColor RtfDocumentBuilder::colorAt(int index) const
{
    return index > 0 && size_t(index) < colors_.size() ? colors_[index] : QColor();
}

QTextCharFormat RtfDocumentBuilder::formatFor(const CharState &chars)
{
    if (formatCacheValid_ && chars == formatCacheState_)
        return formatCache_;
    formatCache_ = makeFormat(chars);
    formatCacheState_ = chars;
    formatCacheValid_ = true;
    return formatCache_;
}

QTextCharFormat RtfDocumentBuilder::makeFormat(const CharState &chars) const
{
    QTextCharFormat format;
    if (const QString family = familyOf(chars.font); !family.isEmpty())
        format.setFontFamilies(QStringList{family});
    if (chars.halfPoints > 0)
        format.setFontPointSize(chars.halfPoints / 2.0);
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    if (chars.underline)
        format.setFontUnderline(true);
    if (chars.strike)
        format.setFontStrikeOut(true);
    if (chars.allCaps)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (chars.smallCaps)
        format.setFontCapitalization(QFont::SmallCaps);
    if (chars.vertical)
        format.setVerticalAlignment(chars.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                       : QTextCharFormat::AlignSubScript);
    const QColor foreground = colorAt(chars.color);
    if (foreground.isValid())
        format.setForeground(foreground);
    if (const QColor background = colorAt(chars.background); background.isValid()) {
        format.setBackground(background);
        if (!foreground.isValid() && isLight(background)) {
            format.setForeground(QColor(Qt::black));
            format.setProperty(RtfReader::ReaderForeground, true);
        }
    }
    return format;
}

// The family of a font table entry; empty for none, an unnamed font and a
// symbol font. Text in a symbol font reads as the Unicode characters the
// font draws, which the symbol fonts found on Linux (or none) mostly cannot
// draw: the text shows in the font around it instead.
QString RtfDocumentBuilder::familyOf(int font) const
{
    if (font < 0)
        return {};
    const auto found = fonts_.constFind(font);
    return found != fonts_.cend() && found->codePage >= 0 ? found->family : QString();
}
