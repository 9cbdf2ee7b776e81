#include "formats/rtf_reader.h"

#include "formats/rtf_document_builder.h"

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

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// How many spaces and line breaks stand between the "{" and the "\rtf" of
// a header at the start of head; -1 when head does not begin with one.
qsizetype headerSpace(QByteArrayView head)
{
    if (!head.startsWith('{'))
        return -1;
    qsizetype space = 0;
    while (1 + space < head.size() && isSpace(head[1 + space]))
        ++space;
    return head.sliced(1 + space).startsWith("\\rtf") ? space : -1;
}

} // namespace

bool RtfReader::read(QIODevice *device, QTextDocument *document)
{
    if (!device || !document || !device->isReadable())
        return false;
    const qsizetype space = headerSpace(device->peek(maxHeaderSpace + 5));
    if (space < 0)
        return false;
    QByteArray data = readAtMost(device, maxInputBytes);
    // The space would otherwise be the document's first text.
    data.remove(1, space);
    RtfDocumentBuilder(document).build(data);
    return true;
}
