#include "formats/rtf_writer.h"

#include "formats/code_pages.h"
#include "formats/rtf_reader.h"
#include "formats/rtf_symbol_fonts.h"

#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QTextBlock>
#include <QTextDocument>

#include <iterator>
#include <vector>

namespace {

// What is written of a character format. -1 and 0 mean "none of its own".
struct RunFormat
{
    int font = -1;      // font table number
    int halfPoints = 0; // size in half-points
    int color = 0;      // colour table index, 0 = auto
    int background = 0; // colour table index, 0 = none
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    qint8 vertical = 0; // -1 subscript, 1 superscript
    QFont::Capitalization capitals = QFont::MixedCase; // all or small capitals only
    bool operator==(const RunFormat &) const = default;
};

// Largest font size written, in half-points: the most a reader takes.
constexpr int maxHalfPoints = 3276;
// Longest font name written, in bytes: the most a reader keeps.
constexpr qsizetype maxFontNameBytes = 256;

QString familyOf(const QTextCharFormat &format)
{
    QString family;
    if (format.hasProperty(QTextFormat::FontFamilies))
        family = format.fontFamilies().toStringList().value(0);
    if (family.isEmpty() && format.hasProperty(QTextFormat::FontFamily))
        family = format.stringProperty(QTextFormat::FontFamily);
    // A ";" would end the name in the font table.
    family.remove(QLatin1Char(';'));
    return family.trimmed();
}

// The colour of a text or background brush; none for no brush, for a fully
// transparent colour (a web page's "transparent"), which shows nothing, and
// for the reader's black on a light background.
QColor brushColor(const QTextCharFormat &format, QTextFormat::Property property)
{
    if (!format.hasProperty(property))
        return QColor();
    // The black the reader gave uncoloured text on a highlight is no colour of
    // the text's own.
    if (property == QTextFormat::ForegroundBrush && format.boolProperty(RtfReader::ReaderForeground))
        return QColor();
    const QBrush brush = format.brushProperty(property);
    if (brush.style() == Qt::NoBrush || brush.color().alpha() == 0)
        return QColor();
    return brush.color();
}

bool underlined(const QTextCharFormat &format)
{
    if (format.hasProperty(QTextFormat::TextUnderlineStyle))
        return format.underlineStyle() != QTextCharFormat::NoUnderline;
    return format.boolProperty(QTextFormat::FontUnderline);
}

bool isObject(const QTextCharFormat &format)
{
    return format.objectType() != QTextFormat::NoObject || format.isImageFormat();
}

void appendNumber(QByteArray &out, int value)
{
    out.append(QByteArray::number(value));
}

void appendHexByte(QByteArray &out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out.append("\\'");
    out.append(digits[byte >> 4]);
    out.append(digits[byte & 0xF]);
}

// Bytes of a font name: printable ASCII as itself, the three characters RTF reserves
// escaped, anything else as \'hh.
void appendNameBytes(QByteArray &out, QByteArrayView bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            out.append('\\');
            out.append(c);
        } else if (byte < 0x20 || byte >= 0x7F) {
            appendHexByte(out, byte);
        } else {
            out.append(c);
        }
    }
}

// One UTF-16 unit of text as \uN and its fall-back for readers that do not
// know \u: the character's Windows-1252 byte, or "?" where that code page
// has none. The fall-back is always an escaped byte: readers that take a
// literal "?" for a character of its own drop the next one instead.
void appendUnicode(QByteArray &out, char16_t unit)
{
    out.append("\\u");
    appendNumber(out, unit > 0x7FFF ? int(unit) - 0x10000 : int(unit));
    QByteArray ansi;
    const char16_t one[] = {unit};
    if (unit >= 0x20 && unit != 0x7F && !QChar::isSurrogate(unit) && encodeWindows1252(QStringView(one, 1), ansi))
        appendHexByte(out, static_cast<unsigned char>(ansi.at(0)));
    else
        appendHexByte(out, '?');
}

// Text in a symbol font: a reader shows a byte as what the font draws at
// that position, so a character the font draws elsewhere goes as \uN.
bool needsUnicodeInFont(SymbolFont font, char16_t unit)
{
    if (font == SymbolFont::None || unit < 0x20 || unit >= 0x7F)
        return false;
    const char16_t drawn = symbolFontCharacter(font, static_cast<unsigned char>(unit));
    return drawn && drawn != unit;
}

void appendText(QByteArray &out, QStringView text, SymbolFont font = SymbolFont::None)
{
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (needsUnicodeInFont(font, unit)) {
            appendUnicode(out, unit);
            continue;
        }
        switch (unit) {
        case u'\\':
        case u'{':
        case u'}':
            out.append('\\');
            out.append(char(unit));
            continue;
        case u'\t':
            out.append("\\tab ");
            continue;
        case QChar::LineSeparator:
            out.append("\\line ");
            continue;
        case QChar::Nbsp:
            out.append("\\~");
            continue;
        case QChar::SoftHyphen:
            out.append("\\-");
            continue;
        case u'\u2011':
            out.append("\\_");
            continue;
        default:
            break;
        }
        if (unit >= 0x20 && unit < 0x7F)
            out.append(char(unit));
        else
            appendUnicode(out, unit);
    }
}

// The character sets a font name outside Windows-1252 is tried in, in this
// order: the first whose code page holds the whole name marks the font.
// Readers take the name's bytes, and the font's text, in that code page.
struct NameCharset
{
    int charset;
    int codePage;
};
constexpr NameCharset europeanCharsets[] = {
    {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254}, {186, 1257},
    {177, 1255}, {178, 1256}, {222, 874}, {163, 1258},
};
// Kana or Hangul in a name says Japanese or Korean; Han characters alone are
// tried as Chinese first.
constexpr NameCharset japaneseFirst[] = {{128, 932}, {134, 936}, {136, 950}, {129, 949}};
constexpr NameCharset koreanFirst[] = {{129, 949}, {134, 936}, {128, 932}, {136, 950}};
constexpr NameCharset chineseFirst[] = {{134, 936}, {136, 950}, {128, 932}, {129, 949}};

const NameCharset *eastAsianOrder(QStringView name)
{
    for (const QChar ch : name) {
        const char16_t unit = ch.unicode();
        if ((unit >= 0x3040 && unit <= 0x30FF) || (unit >= 0xFF66 && unit <= 0xFF9F))
            return japaneseFirst;
        if ((unit >= 0xAC00 && unit <= 0xD7A3) || (unit >= 0x3130 && unit <= 0x318F))
            return koreanFirst;
    }
    return chineseFirst;
}

// A name cut to at most `limit` UTF-16 units, never between the halves of a
// surrogate pair.
QStringView cutName(QStringView name, qsizetype limit)
{
    if (name.size() <= limit)
        return name;
    qsizetype end = limit;
    if (end > 0 && name.at(end - 1).isHighSurrogate())
        --end;
    return name.first(end);
}

// The name in a code page that holds all of it, cut at a character boundary
// to the bytes a reader keeps: ASCII as itself, each other character's bytes
// as \'hh, a double-byte character's trail byte included (a reader may not
// join a lead byte written as \'hh to a trail byte written as a letter).
// False, with nothing written, when the code page does not hold the name.
bool appendNameInCodePage(QByteArray &out, const QByteArray &fontWords, QStringView name, int codePage)
{
    QByteArray bytes;
    if (!encodeCodePage(codePage, name, bytes))
        return false;
    out.append(fontWords);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        bytes.clear();
        encodeCodePage(codePage, name.sliced(i, 1), bytes);
        kept += bytes.size();
        if (kept > maxFontNameBytes)
            break;
        if (name.at(i).unicode() < 0x80) {
            appendNameBytes(out, bytes);
        } else {
            for (const char c : bytes)
                appendHexByte(out, static_cast<unsigned char>(c));
        }
    }
    return true;
}

// A font table entry's character set and name. A name in Windows-1252, or
// in the code page of another Windows character set, goes in that code page,
// marked by \fcharset; one that no single code page holds goes as \uN with
// "?" for readers that do not know \u.
void appendFontName(QByteArray &out, const QString &name)
{
    auto tryCharsets = [&](const NameCharset *first, size_t count) {
        for (const NameCharset *set = first; set != first + count; ++set) {
            if (appendNameInCodePage(out, "\\fnil\\fcharset" + QByteArray::number(set->charset) + ' ', name,
                                     set->codePage))
                return true;
        }
        return false;
    };
    if (appendNameInCodePage(out, "\\fnil\\fcharset0 ", name, 1252)
        || tryCharsets(std::begin(europeanCharsets), std::size(europeanCharsets))
        || tryCharsets(eastAsianOrder(name), std::size(chineseFirst)))
        return;
    out.append("\\fnil\\fcharset0 ");
    for (const QChar ch : cutName(name, maxFontNameBytes)) {
        const char16_t unit = ch.unicode();
        if (unit >= 0x20 && unit < 0x7F) {
            const char c = char(unit);
            appendNameBytes(out, QByteArrayView(&c, 1));
        } else {
            out.append("\\u");
            appendNumber(out, unit > 0x7FFF ? int(unit) - 0x10000 : int(unit));
            appendHexByte(out, '?');
        }
    }
}

class RtfDocumentWriter
{
public:
    explicit RtfDocumentWriter(const QTextDocument *document) : document_(document) {}

    QByteArray write()
    {
        collectTables();
        out_.reserve(document_->characterCount() + 256);
        out_.append("{\\rtf1\\ansi\\ansicpg1252\\uc1");
        writeFontTable();
        writeColorTable();
        out_.append("\r\n");
        for (QTextBlock block = document_->begin(); block.isValid(); block = block.next())
            writeBlock(block);
        out_.append("}\r\n");
        return out_;
    }

private:
    // Gives every font and colour the document uses its table entry, in the
    // order of first use.
    void collectTables()
    {
        for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
            if (isEmpty(block) && block.next().isValid())
                enterTables(block.charFormat());
            for (auto it = block.begin(); !it.atEnd(); ++it)
                enterTables(it.fragment().charFormat());
        }
    }

    void enterTables(const QTextCharFormat &format)
    {
        if (const QString family = familyOf(format); !family.isEmpty() && !fonts_.contains(family)) {
            fonts_.insert(family, int(fontOrder_.size()));
            fontOrder_.push_back(family);
        }
        for (const QColor &color : {brushColor(format, QTextFormat::ForegroundBrush),
                                    brushColor(format, QTextFormat::BackgroundBrush)}) {
            if (!color.isValid())
                continue;
            const QRgb rgb = color.rgb() | 0xFF000000u;
            if (!colors_.contains(rgb)) {
                colorOrder_.push_back(rgb);
                colors_.insert(rgb, int(colorOrder_.size())); // index 0 is "auto"
            }
        }
    }

    RunFormat runFormat(const QTextCharFormat &format) const
    {
        RunFormat run;
        if (const QString family = familyOf(format); !family.isEmpty())
            run.font = fonts_.value(family, -1);
        if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
            run.halfPoints = qBound(1, qRound(format.fontPointSize() * 2), maxHalfPoints);
        if (const QColor color = brushColor(format, QTextFormat::ForegroundBrush); color.isValid())
            run.color = colors_.value(color.rgb() | 0xFF000000u);
        if (const QColor color = brushColor(format, QTextFormat::BackgroundBrush); color.isValid())
            run.background = colors_.value(color.rgb() | 0xFF000000u);
        run.bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold;
        run.italic = format.fontItalic();
        run.underline = underlined(format);
        run.strike = format.fontStrikeOut();
        if (format.hasProperty(QTextFormat::FontCapitalization)
            && (format.fontCapitalization() == QFont::AllUppercase || format.fontCapitalization() == QFont::SmallCaps))
            run.capitals = format.fontCapitalization();
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            run.vertical = 1;
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            run.vertical = -1;
        return run;
    }

    void writeFontTable()
    {
        if (fontOrder_.empty())
            return;
        out_.append("{\\fonttbl");
        for (size_t number = 0; number < fontOrder_.size(); ++number) {
            out_.append("{\\f");
            appendNumber(out_, int(number));
            appendFontName(out_, fontOrder_[number]);
            out_.append(";}");
        }
        out_.append('}');
    }

    void writeColorTable()
    {
        if (colorOrder_.empty())
            return;
        out_.append("{\\colortbl;");
        for (const QRgb rgb : colorOrder_) {
            out_.append("\\red");
            appendNumber(out_, qRed(rgb));
            out_.append("\\green");
            appendNumber(out_, qGreen(rgb));
            out_.append("\\blue");
            appendNumber(out_, qBlue(rgb));
            out_.append(';');
        }
        out_.append('}');
    }

    // The control words of a run format, each with its backslash; empty for
    // a format of no properties.
    static QByteArray controls(const RunFormat &run)
    {
        QByteArray words;
        if (run.font >= 0) {
            words.append("\\f");
            appendNumber(words, run.font);
        }
        if (run.halfPoints > 0) {
            words.append("\\fs");
            appendNumber(words, run.halfPoints);
        }
        if (run.bold)
            words.append("\\b");
        if (run.italic)
            words.append("\\i");
        if (run.underline)
            words.append("\\ul");
        if (run.strike)
            words.append("\\strike");
        if (run.capitals == QFont::AllUppercase)
            words.append("\\caps");
        else if (run.capitals == QFont::SmallCaps)
            words.append("\\scaps");
        if (run.vertical > 0)
            words.append("\\super");
        else if (run.vertical < 0)
            words.append("\\sub");
        if (run.color > 0) {
            words.append("\\cf");
            appendNumber(words, run.color);
        }
        if (run.background > 0) {
            words.append("\\highlight");
            appendNumber(words, run.background);
        }
        return words;
    }

    static bool isEmpty(const QTextBlock &block)
    {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!isObject(it.fragment().charFormat()))
                return false;
        }
        return true;
    }

    // A paragraph: its alignment, its runs, each of its own format in a group
    // so that the paragraph level keeps no character properties, and \par
    // unless it is the last. An empty paragraph keeps the format its line
    // would have, so it stays as tall as it was; pictures are left out.
    void writeBlock(const QTextBlock &block)
    {
        const bool last = !block.next().isValid();
        // An empty last paragraph is the one the \par before it opens; the
        // reader gives it the document's defaults whatever is written here.
        if (last && isEmpty(block))
            return;
        out_.append("\\pard");
        const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            out_.append("\\qc");
        else if (alignment & Qt::AlignRight)
            out_.append("\\qr");
        else if (alignment & Qt::AlignJustify)
            out_.append("\\qj");
        out_.append(' ');

        if (isEmpty(block)) {
            const QByteArray words = controls(runFormat(block.charFormat()));
            if (words.isEmpty())
                out_.append("\\par\r\n");
            else
                out_.append('{' + words + "\\par}\r\n");
            return;
        }

        bool haveRun = false;
        RunFormat run;
        QString text;
        auto flush = [&] {
            if (text.isEmpty())
                return;
            const QByteArray words = controls(run);
            if (words.isEmpty()) {
                appendText(out_, text);
            } else {
                out_.append('{' + words + ' ');
                appendText(out_, text, run.font >= 0 ? symbolFontOf(fontOrder_[size_t(run.font)]) : SymbolFont::None);
                out_.append('}');
            }
            text.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (isObject(format))
                continue;
            const RunFormat next = runFormat(format);
            if (!haveRun || !(next == run)) {
                flush();
                run = next;
                haveRun = true;
            }
            text.append(fragment.text());
        }
        flush();
        if (!last)
            out_.append("\\par\r\n");
    }

    const QTextDocument *document_;
    QByteArray out_;
    QHash<QString, int> fonts_;
    std::vector<QString> fontOrder_;
    QHash<QRgb, int> colors_;
    std::vector<QRgb> colorOrder_;
};

} // namespace

bool RtfWriter::write(const QTextDocument *document, QIODevice *device)
{
    if (!document || !device || !device->isWritable())
        return false;
    const QByteArray bytes = RtfDocumentWriter(document).write();
    return device->write(bytes) == bytes.size();
}
