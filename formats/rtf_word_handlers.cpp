// The control words the reader knows and what each one does, grouped by
// kind: destinations, document settings, character formatting, paragraphs
// and special characters.
#include "formats/rtf_document_builder.h"

#include "formats/code_pages.h"
#include "formats/rtf_reader.h"

namespace {

// Largest font size taken from a file, in half-points (Word's own limit).
constexpr int maxHalfPoints = 3276;
// Longest font name kept, in bytes.
constexpr int maxFontNameBytes = 256;
// Largest \ucN honoured; fallbacks are never longer than a few characters.
constexpr int maxUnicodeSkip = 64;

} // namespace

const RtfDocumentBuilder::WordEntry *RtfDocumentBuilder::findWord(QByteArrayView name)
{
    static const WordTable table = wordTable();
    if (name.size() > RtfTokenizer::maxWordLength)
        return nullptr;
    const auto found = table.find(std::string_view(name.data(), size_t(name.size())));
    return found == table.end() ? nullptr : &found->second;
}

RtfDocumentBuilder::WordTable RtfDocumentBuilder::wordTable()
{
    using B = RtfDocumentBuilder;
    using T = TableWord;
    WordTable words = {
        {"fonttbl", {&B::fontTable}},
        {"colortbl", {&B::colorTable}},
        {"ansi", {&B::codePage, 1252}},
        {"mac", {&B::codePage, 10000}},
        {"pc", {&B::codePage, 437}},
        {"pca", {&B::codePage, 850}},
        {"ansicpg", {&B::ansiCodePage}},
        {"deff", {&B::defaultFont}},
        {"f", {&B::font, 0, T::Font}},
        {"fcharset", {nullptr, 0, T::FontCharset}},
        {"cpg", {nullptr, 0, T::FontCodePage}},
        {"fs", {&B::fontSize}},
        {"b", {&B::bold}},
        {"i", {&B::italic}},
        {"ul", {&B::underline}},
        {"uld", {&B::underline}},
        {"uldb", {&B::underline}},
        {"uldash", {&B::underline}},
        {"uldashd", {&B::underline}},
        {"uldashdd", {&B::underline}},
        {"ulth", {&B::underline}},
        {"ulw", {&B::underline}},
        {"ulwave", {&B::underline}},
        {"ulnone", {&B::underlineNone}},
        {"caps", {&B::capitals}},
        {"scaps", {&B::smallCapitals}},
        {"strike", {&B::strike}},
        {"striked", {&B::strike}},
        {"v", {&B::hidden}},
        {"super", {&B::vertical, 1}},
        {"sub", {&B::vertical, -1}},
        {"nosupersub", {&B::vertical, 0}},
        {"cf", {&B::foreColor}},
        {"cb", {&B::backColor}},
        {"highlight", {&B::backColor}},
        {"plain", {&B::plain}},
        {"loch", {&B::charClass, LowChars}},
        {"hich", {&B::charClass, HighChars}},
        {"dbch", {&B::charClass, DoubleChars}},
        {"af", {&B::associatedFont}},
        {"pard", {&B::align, Qt::AlignLeft}},
        {"ql", {&B::align, Qt::AlignLeft}},
        {"qc", {&B::align, Qt::AlignHCenter}},
        {"qr", {&B::align, Qt::AlignRight}},
        {"qj", {&B::align, Qt::AlignJustify}},
        {"qd", {&B::align, Qt::AlignJustify}},
        {"par", {&B::paragraph}},
        {"page", {&B::paragraph}},
        {"sect", {&B::paragraph}},
        {"row", {&B::paragraph}},
        {"nestrow", {&B::paragraph}},
        {"nesttableprops", {&B::nestedTableProperties}},
        {"line", {&B::fixedCharacter, QChar::LineSeparator}},
        {"tab", {&B::fixedCharacter, u'\t'}},
        {"cell", {&B::fixedCharacter, u'\t'}},
        {"nestcell", {&B::fixedCharacter, u'\t'}},
        {"emdash", {&B::fixedCharacter, u'\u2014'}},
        {"endash", {&B::fixedCharacter, u'\u2013'}},
        {"lquote", {&B::fixedCharacter, u'\u2018'}},
        {"rquote", {&B::fixedCharacter, u'\u2019'}},
        {"ldblquote", {&B::fixedCharacter, u'\u201C'}},
        {"rdblquote", {&B::fixedCharacter, u'\u201D'}},
        {"bullet", {&B::fixedCharacter, u'\u2022'}},
        {"emspace", {&B::fixedCharacter, u'\u2003'}},
        {"enspace", {&B::fixedCharacter, u'\u2002'}},
        {"qmspace", {&B::fixedCharacter, u'\u2005'}},
        {"zwj", {&B::fixedCharacter, u'\u200D'}},
        {"zwnj", {&B::fixedCharacter, u'\u200C'}},
        {"ltrmark", {&B::fixedCharacter, u'\u200E'}},
        {"rtlmark", {&B::fixedCharacter, u'\u200F'}},
        {"u", {&B::unicodeWord, 0, T::Unicode}},
        {"uc", {&B::unicodeSkip, 0, T::UnicodeSkip}},
        {"red", {nullptr, 0, T::Red}},
        {"green", {nullptr, 0, T::Green}},
        {"blue", {nullptr, 0, T::Blue}},
    };
    // Destinations whose content is not text of the document.
    for (std::string_view name : {
             "annotation", "atnauthor", "atndate", "atnid", "atnparent", "atnref", "atntime",
             "author", "bkmkend", "bkmkstart", "buptim", "colorschememapping", "comment",
             "company", "creatim", "datafield", "datastore", "do", "doccomm", "docvar",
             "falt", "ffdeftext", "ffformat", "ffhelptext", "ffname", "ffstattext", "file",
             "filetbl", "fldinst", "footer", "footerf", "footerl", "footerr", "footnote",
             "formfield", "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf",
             "headerl", "headerr", "info", "keywords", "latentstyles", "listoverridetable",
             "listtable", "manager", "nonesttables", "nonshppict", "objdata", "object", "operator", "panose",
             "pgdsctbl", "pict", "pn", "printim", "private", "revtbl", "revtim", "rsidtbl",
             "shp", "shpinst", "stylesheet", "subject", "tc", "template", "themedata",
             "title", "txe", "userprops", "xe", "xmlnstbl"})
        words.emplace(name, WordEntry{&B::skipDestination, 0, T::SkipDestination});
    return words;
}

// A known word means one thing in the text and another in each table.
void RtfDocumentBuilder::word(const RtfToken &token)
{
    const WordEntry *entry = findWord(token.bytes);
    if (!entry)
        return;
    switch (state().destination) {
    case Destination::Text:
        if (entry->handler)
            (this->*entry->handler)(Word{token.parameter, token.hasParameter, entry->fixed});
        return;
    case Destination::FontTable:
        fontTableWord(entry->tableWord, token.parameter, token.hasParameter);
        return;
    case Destination::ColorTable:
        colorTableWord(entry->tableWord, token.parameter);
        return;
    case Destination::Skip:
        return;
    }
}

// Destinations

void RtfDocumentBuilder::skipDestination(const Word &)
{
    state().destination = Destination::Skip;
}

// A nested table row's properties end with the \nestrow that ends the row;
// the group is read (nothing in it but that is shown) so the row ends there.
void RtfDocumentBuilder::nestedTableProperties(const Word &)
{
}

// "{\*" marks a group to skip unless the word after it is one the reader
// reads inside such a group.
void RtfDocumentBuilder::starredGroup(const RtfToken &token)
{
    starPending_ = false;
    const WordEntry *entry = token.kind == RtfToken::Kind::Word ? findWord(token.bytes) : nullptr;
    if (!entry || entry->handler != &RtfDocumentBuilder::nestedTableProperties)
        state().destination = Destination::Skip;
}

void RtfDocumentBuilder::fontTable(const Word &)
{
    state().destination = Destination::FontTable;
    fontPending_ = false;
}

void RtfDocumentBuilder::colorTable(const Word &)
{
    state().destination = Destination::ColorTable;
    colorPending_ = false;
}

void RtfDocumentBuilder::fontTableWord(TableWord tableWord, int value, bool hasValue)
{
    switch (tableWord) {
    case TableWord::Font:
        startFont(value);
        return;
    case TableWord::FontCharset:
        fontCharsetCodePage_ = codePageForCharset(value);
        fontSymbolCharset_ = value == 2;
        return;
    case TableWord::FontCodePage:
        if (value > 0)
            fontCodePage_ = value;
        return;
    case TableWord::SkipDestination:
        state().destination = Destination::Skip;
        return;
    case TableWord::UnicodeSkip:
        state().unicodeSkip = qBound(0, value, maxUnicodeSkip);
        return;
    case TableWord::Unicode:
        if (hasValue)
            fontNameCharacter(value);
        fallbackLeft_ = state().unicodeSkip;
        return;
    default:
        return;
    }
}

// A font name's bytes are text in the font's own code page.
int RtfDocumentBuilder::fontNameCodePage() const
{
    if (fontCodePage_)
        return fontCodePage_;
    return fontCharsetCodePage_ ? fontCharsetCodePage_ : documentCodePage_;
}

// \uN in a font name: the bytes before it are decoded first, in the font's
// code page, so the name keeps its characters in order.
void RtfDocumentBuilder::fontNameCharacter(int value)
{
    if (!fontPending_ || fontName_.size() + fontFamily_.size() >= maxFontNameBytes)
        return;
    if (value < -32768 || value > 0xFFFF)
        return;
    const char16_t code = value < 0 ? char16_t(value + 65536) : char16_t(value);
    CodePageDecoder::decode(fontNameCodePage(), fontName_, fontFamily_);
    fontName_.clear();
    fontFamily_.append(QChar(code));
}

void RtfDocumentBuilder::startFont(int number)
{
    commitFont();
    fontPending_ = true;
    fontNumber_ = number;
    fontCharsetCodePage_ = 0;
    fontSymbolCharset_ = false;
    fontCodePage_ = 0;
    fontName_.clear();
    fontFamily_.clear();
}

void RtfDocumentBuilder::commitFont()
{
    if (!fontPending_)
        return;
    fontPending_ = false;
    if (fonts_.size() >= RtfReader::maxFonts && !fonts_.contains(fontNumber_))
        return;
    FontEntry entry;
    entry.codePage = fontCodePage_ ? fontCodePage_ : fontCharsetCodePage_;
    CodePageDecoder::decode(fontNameCodePage(), fontName_, fontFamily_);
    entry.family = fontFamily_.trimmed();
    if (const SymbolFont symbolFont = symbolFontOf(entry.family, fontSymbolCharset_); symbolFont != SymbolFont::None)
        entry.codePage = symbolCodePage(symbolFont);
    fonts_.insert(fontNumber_, entry);
    formatCacheValid_ = false;
}

void RtfDocumentBuilder::fontTableText(QByteArrayView bytes)
{
    if (!fontPending_)
        return;
    const qsizetype end = bytes.indexOf(';');
    const QByteArrayView name = end < 0 ? bytes : bytes.first(end);
    const qsizetype room = qMax<qsizetype>(0, maxFontNameBytes - fontName_.size() - fontFamily_.size());
    fontName_.append(name.first(qMin<qsizetype>(name.size(), room)));
    if (end >= 0)
        commitFont();
}

void RtfDocumentBuilder::colorTableWord(TableWord tableWord, int value)
{
    const int component = qBound(0, value, 255);
    switch (tableWord) {
    case TableWord::Red:
        colorPending_ = true;
        red_ = component;
        return;
    case TableWord::Green:
        colorPending_ = true;
        green_ = component;
        return;
    case TableWord::Blue:
        colorPending_ = true;
        blue_ = component;
        return;
    case TableWord::SkipDestination:
        state().destination = Destination::Skip;
        return;
    default:
        return;
    }
}

// Each semicolon ends one colour; one with no components is "auto".
void RtfDocumentBuilder::colorTableText(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c != ';')
            continue;
        if (colors_.size() < RtfReader::maxColors)
            colors_.push_back(colorPending_ ? QColor(red_, green_, blue_) : QColor());
        formatCacheValid_ = false;
        colorPending_ = false;
        red_ = green_ = blue_ = 0;
    }
}

// Document settings

void RtfDocumentBuilder::codePage(const Word &word)
{
    documentCodePage_ = word.fixed;
}

void RtfDocumentBuilder::ansiCodePage(const Word &word)
{
    if (word.parameter > 0)
        documentCodePage_ = word.parameter;
}

void RtfDocumentBuilder::defaultFont(const Word &word)
{
    defaultFont_ = word.parameter;
}

// Character formatting

void RtfDocumentBuilder::font(const Word &word)
{
    chars().font = word.hasParameter ? word.parameter : -1;
}

void RtfDocumentBuilder::fontSize(const Word &word)
{
    chars().halfPoints = word.parameter > 0 ? qMin(word.parameter, maxHalfPoints) : 0;
}

void RtfDocumentBuilder::bold(const Word &word)
{
    chars().bold = word.on();
}

void RtfDocumentBuilder::italic(const Word &word)
{
    chars().italic = word.on();
}

void RtfDocumentBuilder::underline(const Word &word)
{
    chars().underline = word.on();
}

void RtfDocumentBuilder::underlineNone(const Word &)
{
    chars().underline = false;
}

void RtfDocumentBuilder::capitals(const Word &word)
{
    chars().allCaps = word.on();
}

void RtfDocumentBuilder::smallCapitals(const Word &word)
{
    chars().smallCaps = word.on();
}

void RtfDocumentBuilder::strike(const Word &word)
{
    chars().strike = word.on();
}

void RtfDocumentBuilder::hidden(const Word &word)
{
    chars().hidden = word.on();
}

// Superscript (1), subscript (-1) or neither (0).
void RtfDocumentBuilder::vertical(const Word &word)
{
    chars().vertical = qint8(word.fixed);
}

void RtfDocumentBuilder::foreColor(const Word &word)
{
    chars().color = qMax(word.parameter, 0);
}

void RtfDocumentBuilder::backColor(const Word &word)
{
    chars().background = qMax(word.parameter, 0);
}

void RtfDocumentBuilder::plain(const Word &)
{
    chars() = CharState();
    state().associatedFonts = {-1, -1, -1};
    state().charClass = NoCharClass;
}

void RtfDocumentBuilder::charClass(const Word &word)
{
    state().charClass = CharClass(word.fixed);
}

// \af gives the class of characters named last its font; with none named
// (after \rtlch, for right-to-left text) it says nothing about symbols.
void RtfDocumentBuilder::associatedFont(const Word &word)
{
    if (state().charClass != NoCharClass)
        state().associatedFonts[state().charClass] = word.hasParameter ? word.parameter : -1;
}

// Paragraphs

void RtfDocumentBuilder::align(const Word &word)
{
    state().alignment = Qt::Alignment(Qt::AlignmentFlag(word.fixed));
}

// Hidden paragraph marks join their paragraph to the next one.
void RtfDocumentBuilder::paragraph(const Word &)
{
    if (!chars().hidden)
        endParagraph();
}

// Special characters

void RtfDocumentBuilder::fixedCharacter(const Word &word)
{
    character(char16_t(word.fixed));
}

// \uN is followed by a fallback for readers that do not know it, as many
// characters long as the group's \ucN says; those are skipped.
void RtfDocumentBuilder::unicodeWord(const Word &word)
{
    if (word.hasParameter)
        unicode(word.parameter);
    fallbackLeft_ = state().unicodeSkip;
}

void RtfDocumentBuilder::unicodeSkip(const Word &word)
{
    state().unicodeSkip = qBound(0, word.parameter, maxUnicodeSkip);
}

void RtfDocumentBuilder::symbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        text(QByteArrayView(&c, 1));
        return;
    case '~':
        character(u'\u00A0');
        return;
    case '-':
        character(u'\u00AD');
        return;
    case '_':
        character(u'\u2011');
        return;
    case '*':
        // Only right after a group's "{" does \* mark the group as one to
        // skip when its word is unknown; elsewhere it means nothing.
        if (groupJustOpened_)
            starPending_ = true;
        return;
    default:
        return;
    }
}
