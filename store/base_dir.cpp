#include "store/base_dir.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

QByteArray BaseDir;

QByteArray currentDirectory()
{
    // getcwd gives the path's bytes as they are, whatever their encoding.
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // The folder is gone or cannot be named (deleted under a running
        // shell): no name at all, so the files are looked up relative to the
        // current directory instead of landing in another folder.
        if (errno != ERANGE)
            return QByteArray();
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.data());
}

void appendBaseDirSeparator()
{
    if (!BaseDir.isEmpty() && !BaseDir.endsWith('/'))
        BaseDir.append('/');
}

void resetBaseDir()
{
    BaseDir = currentDirectory();
}

void clearBaseDir()
{
    BaseDir.clear();
}
