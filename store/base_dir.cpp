#include "store/base_dir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <unistd.h>
#include <vector>

QByteArray BaseDir;

QByteArray currentDirectory()
{
    // getcwd gives the path's bytes as they are, whatever their encoding.
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return QFile::encodeName(QDir::currentPath());
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.data());
}

void appendBaseDirSeparator()
{
    if (!BaseDir.endsWith('/'))
        BaseDir.append('/');
}
