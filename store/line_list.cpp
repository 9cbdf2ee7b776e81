/*
 * Converts between a line-list file's bytes and its entries; reading a file and writing it back
 * turns each line ending into CR LF and drops whatever follows a NUL.
 */
#include "store/line_list.h"

#include "store/file_access.h"

LineList parseLineList(const QByteArray &bytes)
{
    LineList lines;
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    qsizetype i = 0;
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == '\0')
            break;
        if (c != '\r' && c != '\n')
            continue;
        lines.append(QByteArray(data + start, i - start));
        // CR LF counts as one break: "a\r\nb" gives "a" and "b", with no empty entry between them.
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Content that ends in a break adds no empty entry, so "a\r\n" gives one entry.
    if (i > start)
        lines.append(QByteArray(data + start, i - start));
    return lines;
}

QByteArray formatLineList(const LineList &lines)
{
    QByteArray bytes;
    qsizetype total = 0;
    for (const QByteArray &line : lines)
        total += line.size() + 2;
    bytes.reserve(total);
    for (const QByteArray &line : lines) {
        bytes.append(line);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

LineList readLineList(const QByteArray &path)
{
    return parseLineList(readWholeFile(path));
}

void writeLineList(const QByteArray &path, const LineList &lines)
{
    saveWholeFile(path, formatLineList(lines));
}
