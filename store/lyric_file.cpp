#include "store/lyric_file.h"

#include "platform/failure.h"
#include "platform/rtf_reader.h"
#include "store/file_access.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QTextDocument>

#include <array>

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes map to the C1
// control of the same value, so they come back unchanged on saving.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QString decodeWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = (byte >= 0x80 && byte < 0xA0) ? QChar(Windows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// Empty when a character has no Windows-1252 byte.
std::optional<QByteArray> encodeWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            bytes.append(char(unit));
            continue;
        }
        const auto found = std::find(Windows1252High.begin(), Windows1252High.end(), unit);
        if (found == Windows1252High.end())
            return std::nullopt;
        bytes.append(char(0x80 + (found - Windows1252High.begin())));
    }
    return bytes;
}

QString unifyLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Remembers how the document's text was read. Replacing the whole content
// from elsewhere (a help page, another load) forgets it; edits keep it.
class LyricOrigin : public QObject
{
public:
    enum Kind { Plain, Rich, Elsewhere };

    LyricOrigin(QTextDocument *document) : QObject(document), document_(document)
    {
        setObjectName(QStringLiteral("lyricOrigin"));
        length_ = document->characterCount();
        connect(document, &QTextDocument::contentsChange, this, [this](int position, int removed, int) {
            if (position == 0 && removed > 0 && removed >= length_)
                kind = Elsewhere;
            length_ = document_->characterCount();
        });
    }

    static LyricOrigin *of(const QTextDocument *document)
    {
        return dynamic_cast<LyricOrigin *>(
            document->findChild<QObject *>(QStringLiteral("lyricOrigin"), Qt::FindDirectChildrenOnly));
    }

    static void record(QTextDocument *document, Kind kind, TextEncoding encoding)
    {
        LyricOrigin *origin = of(document);
        if (!origin)
            origin = new LyricOrigin(document);
        origin->kind = kind;
        origin->encoding = encoding;
        origin->length_ = document->characterCount();
    }

    Kind kind = Elsewhere;
    TextEncoding encoding = TextEncoding::Utf8;

private:
    QTextDocument *document_;
    int length_ = 0;
};

} // namespace

QString decodePlainText(const QByteArray &bytes, TextEncoding *encoding)
{
    const bool bom = bytes.startsWith(Utf8Bom);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bom ? bytes.mid(Utf8Bom.size()) : bytes);
    TextEncoding found = bom ? TextEncoding::Utf8WithBom : TextEncoding::Utf8;
    if (utf8.hasError()) {
        text = decodeWindows1252(bytes);
        found = TextEncoding::Windows1252;
    }
    if (encoding)
        *encoding = found;
    return unifyLineBreaks(text);
}

QByteArray encodePlainText(const QString &text, TextEncoding encoding)
{
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (encoding == TextEncoding::Windows1252) {
        if (const std::optional<QByteArray> bytes = encodeWindows1252(crlf))
            return *bytes;
        return crlf.toUtf8();
    }
    return encoding == TextEncoding::Utf8WithBom ? Utf8Bom + crlf.toUtf8() : crlf.toUtf8();
}

bool isRichText(const QByteArray &bytes)
{
    return bytes.startsWith("{\\rtf");
}

void loadLyricFile(const QByteArray &path, QTextDocument *document)
{
    const Failure loadFailed = Failure::failedToLoadStream();
    QByteArray bytes = readWholeFile(path, &loadFailed);
    if (isRichText(bytes)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        RtfReader reader;
        if (reader.read(&buffer, document)) {
            LyricOrigin::record(document, LyricOrigin::Rich, TextEncoding::Utf8);
            return;
        }
    }
    TextEncoding encoding;
    // Set on the document itself: the pane's editing format would otherwise
    // be stamped on the text and freeze its font and colour.
    document->setPlainText(decodePlainText(bytes, &encoding));
    LyricOrigin::record(document, LyricOrigin::Plain, encoding);
}

void saveLyricFile(const QByteArray &path, const QTextDocument *document)
{
    const LyricOrigin *origin = LyricOrigin::of(document);
    const TextEncoding encoding = origin && origin->kind == LyricOrigin::Plain ? origin->encoding : TextEncoding::Utf8;
    saveWholeFile(path, encodePlainText(document->toPlainText(), encoding));
}
