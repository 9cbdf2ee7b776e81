#pragma once

#include <QByteArray>
#include <QList>

// A list of text lines held as the raw bytes read from or written to disk.
using LineList = QList<QByteArray>;

// Splits file content into entries: CR LF, a lone CR and a lone LF each end
// an entry, a NUL ends the text, a last entry without a break still counts.
LineList parseLineList(const QByteArray &bytes);

// The file form of a list: every entry followed by CR LF.
QByteArray formatLineList(const LineList &lines);

// Reads the line-list file at path. Throws "Cannot open file %s".
LineList readLineList(const QByteArray &path);

// Replaces the file at path by the list in its file form, atomically.
// Throws "Cannot create file %s" or "Stream write error".
void writeLineList(const QByteArray &path, const LineList &lines);
