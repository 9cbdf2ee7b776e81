#include "store/base_dir.h"

#include "store/base_dir_testing.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The writable storage behind the read-only BaseDir.
QByteArray baseDir;

} // namespace

const QByteArray &BaseDir = baseDir;

namespace {

bool menuFolderInUse = false;

QByteArray homeDirectory()
{
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    while (home.size() > 1 && home.endsWith('/'))
        home.chop(1);
    return home;
}

// mkdir -p with the folders it makes private to the user, as the XDG base
// directory rules ask.
void makeFolders(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? path : path.left(slash);
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash < 0)
            return;
    }
}

} // namespace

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
    if (!baseDir.isEmpty() && !baseDir.endsWith('/'))
        baseDir.append('/');
}

void resetBaseDir()
{
    baseDir = currentDirectory();
    menuFolderInUse = false;
}

QByteArray menuBaseDir()
{
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    if (!config.startsWith('/'))
        config = homeDirectory() + "/.config";
    while (config.size() > 1 && config.endsWith('/'))
        config.chop(1);
    return config == "/" ? QByteArray("/chordlamp") : config + "/chordlamp";
}

void useMenuBaseDir()
{
    baseDir = menuBaseDir();
    makeFolders(baseDir);
    menuFolderInUse = true;
}

bool baseDirIsMenuFolder()
{
    return menuFolderInUse;
}

void clearBaseDir()
{
    baseDir.clear();
    menuFolderInUse = false;
}

void setBaseDirForTesting(const QByteArray &dir)
{
    baseDir = dir;
    menuFolderInUse = false;
}
