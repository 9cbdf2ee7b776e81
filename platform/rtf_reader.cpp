#include "platform/rtf_reader.h"

#include "platform/code_pages.h"
#include "platform/rtf_tokenizer.h"

#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

enum class Command {
    SkipDestination,
    FontTable,
    ColorTable,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    Font,
    FontCharset,
    FontCodePage,
    FontSize,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Hidden,
    Superscript,
    Subscript,
    NoSuperSub,
    ForeColor,
    BackColor,
    Plain,
    ParagraphDefaults,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Paragraph,
    LineBreak,
    Tab,
    Character,
    Unicode,
    UnicodeSkip,
    Red,
    Green,
    Blue,
};

struct WordEntry
{
    Command command;
    char16_t character = 0; // Character: the character the word stands for
};

const std::unordered_map<std::string_view, WordEntry> &wordTable()
{
    static const std::unordered_map<std::string_view, WordEntry> table = [] {
        std::unordered_map<std::string_view, WordEntry> words = {
            {"fonttbl", {Command::FontTable}},
            {"colortbl", {Command::ColorTable}},
            {"ansi", {Command::Ansi}},
            {"mac", {Command::Mac}},
            {"pc", {Command::Pc}},
            {"pca", {Command::Pca}},
            {"ansicpg", {Command::AnsiCodePage}},
            {"deff", {Command::DefaultFont}},
            {"f", {Command::Font}},
            {"fcharset", {Command::FontCharset}},
            {"cpg", {Command::FontCodePage}},
            {"fs", {Command::FontSize}},
            {"b", {Command::Bold}},
            {"i", {Command::Italic}},
            {"ul", {Command::Underline}},
            {"uld", {Command::Underline}},
            {"uldb", {Command::Underline}},
            {"uldash", {Command::Underline}},
            {"uldashd", {Command::Underline}},
            {"uldashdd", {Command::Underline}},
            {"ulth", {Command::Underline}},
            {"ulw", {Command::Underline}},
            {"ulwave", {Command::Underline}},
            {"ulnone", {Command::UnderlineNone}},
            {"strike", {Command::Strike}},
            {"striked", {Command::Strike}},
            {"v", {Command::Hidden}},
            {"super", {Command::Superscript}},
            {"sub", {Command::Subscript}},
            {"nosupersub", {Command::NoSuperSub}},
            {"cf", {Command::ForeColor}},
            {"cb", {Command::BackColor}},
            {"highlight", {Command::BackColor}},
            {"plain", {Command::Plain}},
            {"pard", {Command::ParagraphDefaults}},
            {"ql", {Command::AlignLeft}},
            {"qc", {Command::AlignCenter}},
            {"qr", {Command::AlignRight}},
            {"qj", {Command::AlignJustify}},
            {"qd", {Command::AlignJustify}},
            {"par", {Command::Paragraph}},
            {"page", {Command::Paragraph}},
            {"sect", {Command::Paragraph}},
            {"row", {Command::Paragraph}},
            {"line", {Command::LineBreak}},
            {"tab", {Command::Tab}},
            {"cell", {Command::Tab}},
            {"emdash", {Command::Character, u'\u2014'}},
            {"endash", {Command::Character, u'\u2013'}},
            {"lquote", {Command::Character, u'\u2018'}},
            {"rquote", {Command::Character, u'\u2019'}},
            {"ldblquote", {Command::Character, u'\u201C'}},
            {"rdblquote", {Command::Character, u'\u201D'}},
            {"bullet", {Command::Character, u'\u2022'}},
            {"emspace", {Command::Character, u'\u2003'}},
            {"enspace", {Command::Character, u'\u2002'}},
            {"qmspace", {Command::Character, u'\u2005'}},
            {"zwj", {Command::Character, u'\u200D'}},
            {"zwnj", {Command::Character, u'\u200C'}},
            {"ltrmark", {Command::Character, u'\u200E'}},
            {"rtlmark", {Command::Character, u'\u200F'}},
            {"u", {Command::Unicode}},
            {"uc", {Command::UnicodeSkip}},
            {"red", {Command::Red}},
            {"green", {Command::Green}},
            {"blue", {Command::Blue}},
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
                 "listtable", "manager", "nonshppict", "objdata", "object", "operator", "panose",
                 "pgdsctbl", "pict", "pn", "printim", "private", "revtbl", "revtim", "rsidtbl",
                 "shp", "shpinst", "stylesheet", "subject", "tc", "template", "themedata",
                 "title", "txe", "userprops", "xe", "xmlnstbl"})
            words.emplace(name, WordEntry{Command::SkipDestination});
        return words;
    }();
    return table;
}

enum class Destination : quint8 { Text, Skip, FontTable, ColorTable };

// Character properties of a group. Zero and -1 mean "none of its own": the
// text then inherits the view's font, size and colour.
struct CharState
{
    int font = -1;       // font table number
    int halfPoints = 0;  // size in half-points
    int color = 0;       // colour table index, 0 = auto
    int background = 0; // colour table index, 0 = none
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    qint8 vertical = 0; // -1 subscript, 1 superscript
    bool operator==(const CharState &) const = default;
};

struct GroupState
{
    CharState chars;
    Qt::Alignment alignment = Qt::AlignLeft;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
};

struct FontEntry
{
    int codePage = 0; // 0 = the document's
    QString family;
};

// Largest font size taken from a file, in half-points (Word's own limit).
constexpr int maxHalfPoints = 3276;
// Longest font name kept, in bytes.
constexpr int maxFontNameBytes = 256;
// Largest \ucN honoured; fallbacks are never longer than a few characters.
constexpr int maxUnicodeSkip = 64;

class RtfDocumentBuilder
{
public:
    explicit RtfDocumentBuilder(QTextDocument *document) : document_(document), cursor_(document)
    {
        stack_.reserve(64);
        stack_.push_back(GroupState());
    }

    void build(QByteArrayView data)
    {
        const bool undo = document_->isUndoRedoEnabled();
        document_->setUndoRedoEnabled(false);
        document_->clear();
        cursor_ = QTextCursor(document_);
        cursor_.beginEditBlock();
        RtfTokenizer tokenizer(data);
        for (RtfToken token = tokenizer.next(); token.kind != RtfToken::Kind::End; token = tokenizer.next())
            handle(token);
        finish();
        cursor_.endEditBlock();
        document_->setUndoRedoEnabled(undo);
    }

private:
    GroupState &state() { return stack_.back(); }

    void handle(const RtfToken &token)
    {
        if (overflow_ > 0) {
            if (token.kind == RtfToken::Kind::GroupStart)
                ++overflow_;
            else if (token.kind == RtfToken::Kind::GroupEnd)
                --overflow_;
            return;
        }
        switch (token.kind) {
        case RtfToken::Kind::GroupStart:
            fallbackLeft_ = 0;
            groupStart();
            return;
        case RtfToken::Kind::GroupEnd:
            fallbackLeft_ = 0;
            groupEnd();
            return;
        case RtfToken::Kind::Text:
            if (fallbackLeft_ > 0) {
                const qsizetype skipped = qMin<qsizetype>(fallbackLeft_, token.bytes.size());
                fallbackLeft_ -= int(skipped);
                text(token.bytes.sliced(skipped));
            } else {
                text(token.bytes);
            }
            return;
        default:
            break;
        }
        if (fallbackLeft_ > 0) {
            --fallbackLeft_;
            return;
        }
        switch (token.kind) {
        case RtfToken::Kind::HexByte: {
            const char byte = char(token.byte);
            text(QByteArrayView(&byte, 1));
            return;
        }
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

    void groupStart()
    {
        if (int(stack_.size()) >= RtfReader::maxGroupDepth) {
            overflow_ = 1;
            return;
        }
        stack_.push_back(stack_.back());
    }

    void groupEnd()
    {
        // The outermost group never closes: extra closing braces are ignored.
        if (stack_.size() <= 1)
            return;
        const Destination leaving = state().destination;
        stack_.pop_back();
        if (leaving == Destination::FontTable && state().destination != Destination::FontTable)
            commitFont();
    }

    void symbol(char c)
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
            state().destination = Destination::Skip;
            return;
        default:
            return;
        }
    }

    void word(const RtfToken &token)
    {
        if (token.bytes.size() > RtfTokenizer::maxWordLength)
            return;
        const auto &table = wordTable();
        const auto found = table.find(std::string_view(token.bytes.data(), size_t(token.bytes.size())));
        if (found == table.end())
            return;
        const WordEntry &entry = found->second;
        const int value = token.parameter;
        const bool on = !token.hasParameter || value != 0;
        GroupState &group = state();
        if (group.destination == Destination::Skip)
            return;
        if (group.destination == Destination::FontTable) {
            fontTableWord(entry.command, value);
            return;
        }
        if (group.destination == Destination::ColorTable) {
            colorTableWord(entry.command, value);
            return;
        }
        CharState &chars = group.chars;
        switch (entry.command) {
        case Command::SkipDestination:
            group.destination = Destination::Skip;
            return;
        case Command::FontTable:
            group.destination = Destination::FontTable;
            fontPending_ = false;
            return;
        case Command::ColorTable:
            group.destination = Destination::ColorTable;
            colorPending_ = false;
            return;
        case Command::Ansi:
            documentCodePage_ = 1252;
            return;
        case Command::Mac:
            documentCodePage_ = 10000;
            return;
        case Command::Pc:
            documentCodePage_ = 437;
            return;
        case Command::Pca:
            documentCodePage_ = 850;
            return;
        case Command::AnsiCodePage:
            if (value > 0)
                documentCodePage_ = value;
            return;
        case Command::DefaultFont:
            defaultFont_ = value;
            return;
        case Command::Font:
            chars.font = token.hasParameter ? value : -1;
            return;
        case Command::FontSize:
            chars.halfPoints = value > 0 ? qMin(value, maxHalfPoints) : 0;
            return;
        case Command::Bold:
            chars.bold = on;
            return;
        case Command::Italic:
            chars.italic = on;
            return;
        case Command::Underline:
            chars.underline = on;
            return;
        case Command::UnderlineNone:
            chars.underline = false;
            return;
        case Command::Strike:
            chars.strike = on;
            return;
        case Command::Hidden:
            chars.hidden = on;
            return;
        case Command::Superscript:
            chars.vertical = 1;
            return;
        case Command::Subscript:
            chars.vertical = -1;
            return;
        case Command::NoSuperSub:
            chars.vertical = 0;
            return;
        case Command::ForeColor:
            chars.color = qMax(value, 0);
            return;
        case Command::BackColor:
            chars.background = qMax(value, 0);
            return;
        case Command::Plain:
            chars = CharState();
            return;
        case Command::ParagraphDefaults:
            group.alignment = Qt::AlignLeft;
            return;
        case Command::AlignLeft:
            group.alignment = Qt::AlignLeft;
            return;
        case Command::AlignCenter:
            group.alignment = Qt::AlignHCenter;
            return;
        case Command::AlignRight:
            group.alignment = Qt::AlignRight;
            return;
        case Command::AlignJustify:
            group.alignment = Qt::AlignJustify;
            return;
        case Command::Paragraph:
            if (!chars.hidden)
                endParagraph();
            return;
        case Command::LineBreak:
            character(QChar::LineSeparator);
            return;
        case Command::Tab:
            character(u'\t');
            return;
        case Command::Character:
            character(entry.character);
            return;
        case Command::Unicode:
            if (token.hasParameter)
                unicode(value);
            fallbackLeft_ = group.unicodeSkip;
            return;
        case Command::UnicodeSkip:
            group.unicodeSkip = qBound(0, value, maxUnicodeSkip);
            return;
        case Command::FontCharset:
        case Command::FontCodePage:
        case Command::Red:
        case Command::Green:
        case Command::Blue:
            return;
        }
    }

    void fontTableWord(Command command, int value)
    {
        switch (command) {
        case Command::Font:
            commitFont();
            fontPending_ = true;
            fontNumber_ = value;
            fontCharsetCodePage_ = 0;
            fontCodePage_ = 0;
            fontName_.clear();
            return;
        case Command::FontCharset:
            fontCharsetCodePage_ = codePageForCharset(value);
            return;
        case Command::FontCodePage:
            if (value > 0)
                fontCodePage_ = value;
            return;
        case Command::SkipDestination:
            state().destination = Destination::Skip;
            return;
        case Command::UnicodeSkip:
            state().unicodeSkip = qBound(0, value, maxUnicodeSkip);
            return;
        case Command::Unicode:
            fallbackLeft_ = state().unicodeSkip;
            return;
        default:
            return;
        }
    }

    void commitFont()
    {
        if (!fontPending_)
            return;
        fontPending_ = false;
        if (fonts_.size() >= RtfReader::maxFonts && !fonts_.contains(fontNumber_))
            return;
        FontEntry entry;
        entry.codePage = fontCodePage_ ? fontCodePage_ : fontCharsetCodePage_;
        QString family;
        CodePageDecoder::decode(entry.codePage ? entry.codePage : documentCodePage_, fontName_, family);
        entry.family = family.trimmed();
        fonts_.insert(fontNumber_, entry);
        formatCacheValid_ = false;
    }

    void fontTableText(QByteArrayView bytes)
    {
        if (!fontPending_)
            return;
        const qsizetype end = bytes.indexOf(';');
        const QByteArrayView name = end < 0 ? bytes : bytes.first(end);
        fontName_.append(name.first(qMin<qsizetype>(name.size(), maxFontNameBytes - fontName_.size())));
        if (end >= 0)
            commitFont();
    }

    void colorTableWord(Command command, int value)
    {
        const int component = qBound(0, value, 255);
        switch (command) {
        case Command::Red:
            colorPending_ = true;
            red_ = component;
            return;
        case Command::Green:
            colorPending_ = true;
            green_ = component;
            return;
        case Command::Blue:
            colorPending_ = true;
            blue_ = component;
            return;
        case Command::SkipDestination:
            state().destination = Destination::Skip;
            return;
        default:
            return;
        }
    }

    void colorTableText(QByteArrayView bytes)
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

    // Bytes of text in the code page of the current font.
    void text(QByteArrayView bytes)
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
    void character(char16_t c)
    {
        if (state().destination != Destination::Text || !beginRun())
            return;
        flushBytes();
        settleSurrogate();
        runText_.append(QChar(c));
    }

    void unicode(int value)
    {
        if (state().destination != Destination::Text || !beginRun())
            return;
        flushBytes();
        char32_t code = value < 0 ? char32_t(value + 65536) : char32_t(value);
        if (value < -32768 || code > 0x10FFFF)
            code = QChar::ReplacementCharacter;
        if (QChar::isLowSurrogate(code) && highSurrogate_) {
            runText_.append(QChar(highSurrogate_));
            runText_.append(QChar(char16_t(code)));
            highSurrogate_ = 0;
            return;
        }
        settleSurrogate();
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
    bool beginRun()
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

    int currentCodePage() const
    {
        const int number = stack_.back().chars.font >= 0 ? stack_.back().chars.font : defaultFont_;
        const auto found = fonts_.constFind(number);
        if (found != fonts_.cend() && found->codePage)
            return found->codePage;
        return documentCodePage_;
    }

    void flushBytes()
    {
        if (bytes_.isEmpty())
            return;
        settleSurrogate();
        CodePageDecoder::decode(bytesCodePage_, bytes_, runText_);
        bytes_.clear();
    }

    // A high surrogate not followed by its low half shows as U+FFFD.
    void settleSurrogate()
    {
        if (highSurrogate_) {
            runText_.append(QChar(QChar::ReplacementCharacter));
            highSurrogate_ = 0;
        }
    }

    void flushRun()
    {
        flushBytes();
        settleSurrogate();
        if (runText_.isEmpty())
            return;
        cursor_.insertText(runText_, formatFor(runState_));
        runText_.clear();
        blockHasText_ = true;
    }

    void endParagraph()
    {
        flushRun();
        closeBlock(state().alignment);
        cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
        blockHasText_ = false;
        paragraphAlignment_ = Qt::AlignLeft;
    }

    void closeBlock(Qt::Alignment alignment)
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
    void finish()
    {
        flushRun();
        closeBlock(blockHasText_ ? paragraphAlignment_ : state().alignment);
    }

    QColor colorAt(int index) const
    {
        return index > 0 && size_t(index) < colors_.size() ? colors_[index] : QColor();
    }

    QTextCharFormat formatFor(const CharState &chars)
    {
        if (formatCacheValid_ && chars == formatCacheState_)
            return formatCache_;
        QTextCharFormat format;
        if (chars.font >= 0) {
            const auto found = fonts_.constFind(chars.font);
            if (found != fonts_.cend() && !found->family.isEmpty())
                format.setFontFamilies(QStringList{found->family});
        }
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
        if (chars.vertical)
            format.setVerticalAlignment(chars.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                           : QTextCharFormat::AlignSubScript);
        if (const QColor color = colorAt(chars.color); color.isValid())
            format.setForeground(color);
        if (const QColor color = colorAt(chars.background); color.isValid())
            format.setBackground(color);
        formatCache_ = format;
        formatCacheState_ = chars;
        formatCacheValid_ = true;
        return format;
    }

    QTextDocument *document_;
    QTextCursor cursor_;

    std::vector<GroupState> stack_;
    int overflow_ = 0;     // open groups past the depth cap
    int fallbackLeft_ = 0; // characters of a \u fallback still to skip
    int documentCodePage_ = 1252;
    int defaultFont_ = -1;

    QHash<int, FontEntry> fonts_;
    bool fontPending_ = false;
    int fontNumber_ = 0;
    int fontCharsetCodePage_ = 0;
    int fontCodePage_ = 0;
    QByteArray fontName_;

    std::vector<QColor> colors_;
    bool colorPending_ = false;
    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;

    CharState runState_;
    QString runText_;
    QByteArray bytes_;
    int bytesCodePage_ = 1252;
    char16_t highSurrogate_ = 0;
    bool blockHasText_ = false;
    Qt::Alignment paragraphAlignment_ = Qt::AlignLeft;

    CharState formatCacheState_;
    QTextCharFormat formatCache_;
    bool formatCacheValid_ = false;
};

QByteArray readAtMost(QIODevice *device, qint64 limit)
{
    QByteArray data;
    if (!device->isSequential())
        data.reserve(qBound<qint64>(0, device->size() - device->pos(), limit));
    char chunk[64 * 1024];
    while (data.size() < limit) {
        const qint64 count = device->read(chunk, qMin<qint64>(sizeof chunk, limit - data.size()));
        if (count <= 0)
            break;
        data.append(chunk, count);
    }
    return data;
}

} // namespace

bool RtfReader::read(QIODevice *device, QTextDocument *document)
{
    error_.clear();
    if (!device || !document || !device->isReadable()) {
        error_ = QStringLiteral("The data cannot be read");
        return false;
    }
    if (device->peek(5) != QByteArrayView("{\\rtf")) {
        error_ = QStringLiteral("The data is not rich text");
        return false;
    }
    RtfDocumentBuilder(document).build(readAtMost(device, maxInputBytes));
    return true;
}
