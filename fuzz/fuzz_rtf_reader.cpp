// Feeds arbitrary bytes to the RTF reader: it must never crash, hang or
// leak, and must take exactly the data that begins with "{\rtf", with at
// most RtfReader::maxHeaderSpace spaces, tabs, CRs and LFs between the two.
// One document takes every input, as the lyrics pane's does song after song.
#include "formats/rtf_reader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf_reader";
    static char *argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return 0;
}

namespace {

bool hasHeader(const QByteArray &bytes)
{
    if (!bytes.startsWith('{'))
        return false;
    qsizetype at = 1;
    while (at < bytes.size() && at <= RtfReader::maxHeaderSpace && QByteArrayView(" \t\r\n").contains(bytes[at]))
        ++at;
    return QByteArrayView(bytes).sliced(at).startsWith("\\rtf");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    static QTextDocument document;
    const bool read = RtfReader().read(&buffer, &document);
    if (read != hasHeader(bytes))
        std::abort();
    return 0;
}
