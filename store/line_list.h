#pragma once

#include <QByteArray>
#include <QList>

// A list of text lines held as the raw bytes read from or written to disk.
using LineList = QList<QByteArray>;
