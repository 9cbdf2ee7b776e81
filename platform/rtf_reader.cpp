#include "platform/rtf_reader.h"

#include <QIODevice>

bool RtfReader::read(QIODevice *device, QTextDocument *)
{
    Q_UNUSED(device);
    error_ = QStringLiteral("Rich text is not supported yet");
    return false;
}
