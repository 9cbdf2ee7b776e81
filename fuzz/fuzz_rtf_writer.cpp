// Reads arbitrary bytes as rich text (made to begin with "{\rtf" when they
// do not), writes the document the reader built, reads that back and
// aborts unless the second document is the first one: the same paragraphs
// with the same alignment, the same characters with the same formats, empty
// paragraphs with the same line format. Writing the second document must
// give the very same bytes again.
#include "formats/rtf_reader.h"
#include "formats/rtf_writer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Run
{
    QString text;
    QTextCharFormat format;
};

struct Paragraph
{
    Qt::Alignment alignment;
    QTextCharFormat lineFormat; // of an empty paragraph only
    std::vector<Run> runs;      // adjacent runs of equal format merged
    bool operator==(const Paragraph &other) const
    {
        if (alignment != other.alignment || lineFormat != other.lineFormat || runs.size() != other.runs.size())
            return false;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].text != other.runs[i].text || runs[i].format != other.runs[i].format)
                return false;
        }
        return true;
    }
};

// An empty last paragraph gets the reader's defaults whatever a file says,
// so only its presence counts.
std::vector<Paragraph> paragraphs(const QTextDocument &document)
{
    std::vector<Paragraph> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Paragraph paragraph;
        const bool empty = block.length() == 1;
        if (empty && !block.next().isValid()) {
            out.push_back(paragraph);
            break;
        }
        paragraph.alignment = block.blockFormat().alignment();
        if (empty)
            paragraph.lineFormat = block.charFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!paragraph.runs.empty() && paragraph.runs.back().format == fragment.charFormat())
                paragraph.runs.back().text += fragment.text();
            else
                paragraph.runs.push_back({fragment.text(), fragment.charFormat()});
        }
        out.push_back(paragraph);
    }
    return out;
}

// A font name the reader decoded from a multi-byte code page may take more
// than the 256 bytes it keeps of a name once written as UTF-8; only junk
// font tables hold names that long.
bool hasOverlongFontName(const QTextDocument &document)
{
    const auto overlong = [](const QTextCharFormat &format) {
        return format.fontFamilies().toStringList().value(0).toUtf8().size() > 256;
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (overlong(block.charFormat()))
            return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (overlong(it.fragment().charFormat()))
                return true;
        }
    }
    return false;
}

void read(QByteArray bytes, QTextDocument *document)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!RtfReader().read(&buffer, document)) {
        std::fprintf(stderr, "the reader refused rich text\n");
        std::abort();
    }
}

QByteArray write(const QTextDocument &document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!RtfWriter().write(&document, &buffer)) {
        std::fprintf(stderr, "the writer failed on a buffer\n");
        std::abort();
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf_writer";
    static char *argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!input.startsWith("{\\rtf"))
        input.prepend("{\\rtf1 ");
    QTextDocument first;
    read(input, &first);
    if (hasOverlongFontName(first))
        return 0;
    const QByteArray written = write(first);
    QTextDocument second;
    read(written, &second);
    if (!(paragraphs(first) == paragraphs(second))) {
        std::fprintf(stderr, "the document read back differs; written:\n%s\n", written.constData());
        std::abort();
    }
    if (write(second) != written) {
        std::fprintf(stderr, "a second write differs; first:\n%s\n", written.constData());
        std::abort();
    }
    return 0;
}
