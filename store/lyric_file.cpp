#include "store/lyric_file.h"

#include "formats/code_pages.h"
#include "base/failure.h"
#include "formats/chord_document.h"
#include "formats/song_reader.h"
#include "formats/rtf_reader.h"
#include "formats/rtf_writer.h"
#include "store/file_access.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>
#include <utility>
#include <vector>

namespace {

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray Utf16LEBom = QByteArrayLiteral("\xFF\xFE");
const QByteArray Utf16BEBom = QByteArrayLiteral("\xFE\xFF");

// CR LF and a lone LF are the pane's own line break; a lone CR, U+2028 and
// U+2029 stay, so Save can write them back as the file had them.
QString unifyLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// On a line's block format: the character of the line break that began the
// line, when the file had a lone CR, U+2028 or U+2029 there; none for the
// pane's own break, written as CR LF. A line break typed into the line
// splits the block, and both halves keep the format.
constexpr int FileLineBreak = QTextFormat::UserProperty + 0x0c1b;

bool isFileLineBreak(QChar ch)
{
    return ch == QLatin1Char('\r') || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator;
}

// The line break that begins block, as lyricPlainText writes it.
QChar lineBreakBefore(const QTextBlock &block)
{
    const QVariant mark = block.blockFormat().property(FileLineBreak);
    if (mark.isValid() && isFileLineBreak(QChar(char16_t(mark.toInt()))))
        return QChar(char16_t(mark.toInt()));
    return QLatin1Char('\n');
}

// True when the character at position is an embedded object (a picture, for
// one): the document holds it as U+FFFC, which is no text of the song.
bool isEmbeddedObject(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat().objectType() != QTextFormat::NoObject;
    }
    return false;
}

// A song read as rich text goes back as rich text, with its formatting.
QByteArray richTextBytes(const QTextDocument *document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!RtfWriter().write(document, &buffer))
        throw Failure::failedToSaveStream();
    return bytes;
}

// The UTF-16 form bytes begin with, by its byte-order mark; Utf8 for none.
TextEncoding utf16Form(const QByteArray &bytes)
{
    if (bytes.startsWith(Utf16LEBom))
        return TextEncoding::Utf16LE;
    if (bytes.startsWith(Utf16BEBom))
        return TextEncoding::Utf16BE;
    return TextEncoding::Utf8;
}

QStringConverter::Encoding converterFor(TextEncoding utf16)
{
    return utf16 == TextEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

// Text as bytes in the given encoding, every character as itself (line ends
// included); UTF-8 without a byte-order mark when a character does not fit
// Windows-1252.
QByteArray encodeText(const QString &text, TextEncoding encoding)
{
    QByteArray bytes;
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        QStringEncoder encoder(converterFor(encoding), QStringConverter::Flag::Stateless);
        return (encoding == TextEncoding::Utf16LE ? Utf16LEBom : Utf16BEBom) + QByteArray(encoder.encode(text));
    }
    if (encoding == TextEncoding::Windows1252 && encodeWindows1252(text, bytes))
        return bytes;
    return encoding == TextEncoding::Utf8WithBom ? Utf8Bom + text.toUtf8() : text.toUtf8();
}

// Bytes as text, line ends as the file has them (see decodePlainText).
QString decodeText(const QByteArray &bytes, TextEncoding *encoding)
{
    if (const TextEncoding utf16 = utf16Form(bytes); utf16 != TextEncoding::Utf8) {
        // A file cut after an odd number of bytes ends in U+FFFD.
        QStringDecoder decoder(converterFor(utf16),
                               QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(2));
        if (encoding)
            *encoding = utf16;
        return text;
    }
    const bool bom = bytes.startsWith(Utf8Bom);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bom ? bytes.mid(Utf8Bom.size()) : bytes);
    TextEncoding found = bom ? TextEncoding::Utf8WithBom : TextEncoding::Utf8;
    if (utf8.hasError()) {
        text.clear();
        decodeWindows1252(bytes, text);
        found = TextEncoding::Windows1252;
    }
    if (encoding)
        *encoding = found;
    return text;
}

// The song a plain-text lyric file holds when it has chords: ChordPro by the
// file's name or markup, else chords over lyrics; nothing for ordinary
// lyrics, which load as plain text.
std::optional<Song> songWithChords(const QByteArray &path, const QString &text)
{
    const QString name = QFile::decodeName(path);
    const SongFormat format = songFormatOf(name, text);
    Song song = readSong(text, format);
    if (format == SongFormat::ChordPro && isChordProFileName(name))
        return song;
    if (!song.hasChords())
        return std::nullopt;
    return song;
}

} // namespace

QString decodePlainText(const QByteArray &bytes, TextEncoding *encoding)
{
    return unifyLineBreaks(decodeText(bytes, encoding));
}

QByteArray encodePlainText(const QString &text, TextEncoding encoding)
{
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return encodeText(crlf, encoding);
}

void setLyricPlainText(QTextDocument *document, const QString &text)
{
    QString lines = text;
    std::vector<std::pair<int, QChar>> marks; // line number, the break that began it
    int line = 0;
    for (QChar &ch : lines) {
        if (ch == QLatin1Char('\n')) {
            ++line;
        } else if (isFileLineBreak(ch)) {
            marks.emplace_back(++line, ch);
            ch = QLatin1Char('\n');
        }
    }
    // Set on the document itself: the pane's editing format would otherwise
    // be stamped on the text and freeze its font and colour.
    document->setPlainText(lines);
    if (marks.empty())
        return;
    // The marks are no edit of the player's: Undo must not take them away.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    for (const auto &[number, ch] : marks) {
        QTextCursor cursor(document->findBlockByNumber(number));
        QTextBlockFormat format = cursor.blockFormat();
        format.setProperty(FileLineBreak, int(ch.unicode()));
        cursor.setBlockFormat(format);
    }
    document->setUndoRedoEnabled(undo);
}

QString lyricPlainText(const QTextDocument *document)
{
    // The raw text keeps every character as the pane holds it (no-break
    // spaces included); only the document's own break marks become line
    // breaks: the file's own kind where the line remembers one, else "\n".
    const QString raw = document->toRawText();
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        switch (raw.at(i).unicode()) {
        case QChar::ParagraphSeparator:
            text += lineBreakBefore(document->findBlock(int(i) + 1));
            break;
        case QChar::LineSeparator:
        case 0xFDD0: // start of a frame (a table, for one)
        case 0xFDD1: // end of a frame
            text += QLatin1Char('\n');
            break;
        case QChar::ObjectReplacementCharacter:
            if (!isEmbeddedObject(document, int(i)))
                text += raw.at(i);
            break;
        default:
            text += raw.at(i);
        }
    }
    return text;
}

LyricForm loadLyricFile(const QByteArray &path, QTextDocument *document)
{
    const Failure loadFailed = Failure::failedToLoadStream();
    QByteArray bytes = readWholeFile(path, &loadFailed);
    // The reader takes what begins with "{\rtf" and refuses anything else.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (RtfReader().read(&buffer, document))
        return {LyricForm::Rich, TextEncoding::Utf8, path};
    TextEncoding encoding;
    const QString text = decodeText(bytes, &encoding);
    if (std::optional<Song> song = songWithChords(path, text)) {
        buildChordDocument(*song, document);
        LyricForm form(LyricForm::Chords, encoding, path);
        form.song = std::move(*song);
        return form;
    }
    setLyricPlainText(document, unifyLineBreaks(text));
    return {LyricForm::Plain, encoding, path};
}

void saveLyricFile(const QByteArray &path, const QTextDocument *document, const LyricForm &form)
{
    if (form.kind == LyricForm::Rich) {
        saveWholeFile(path, richTextBytes(document));
        return;
    }
    if (form.kind == LyricForm::Chords) {
        saveWholeFile(path, encodeText(chordDocumentText(document, form.song), form.encoding));
        return;
    }
    const TextEncoding encoding = form.kind == LyricForm::Plain ? form.encoding : TextEncoding::Utf8;
    saveWholeFile(path, encodePlainText(lyricPlainText(document), encoding));
}
