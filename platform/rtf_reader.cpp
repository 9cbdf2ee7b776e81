/*
 * Checks that a device holds rich text, reads it up to a size limit and hands the bytes to
 * RtfDocumentBuilder. When read() returns false the document has not been touched; a device error
 * midway still builds what had arrived and returns true.
 */
#include "platform/rtf_reader.h"

#include "platform/rtf_document_builder.h"

#include <QIODevice>

namespace {

QByteArray readAtMost(QIODevice *device, qint64 limit)
{
    QByteArray data;
    if (!device->isSequential())
        data.reserve(qBound<qint64>(0, device->size() - device->pos(), limit));
    char chunk[64 * 1024];
    while (data.size() < limit) {
        const qint64 count = device->read(chunk, qMin<qint64>(sizeof chunk, limit - data.size()));
        if (count < 0)
            qWarning("Reading rich text stopped after %lld bytes (%s); the part read so far is shown", qlonglong(data.size()),
                     qPrintable(device->errorString()));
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
    // Peeking leaves the five bytes in the device, so the builder gets the data from its opening
    // brace and a caller can still read refused data as plain text.
    if (device->peek(5) != QByteArrayView("{\\rtf")) {
        error_ = QStringLiteral("The data is not rich text");
        return false;
    }
    RtfDocumentBuilder(document).build(readAtMost(device, maxInputBytes));
    return true;
}
