#include "store/file_access.h"

#include "base/failure.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool fileExists(const QByteArray &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
        return false;
    return !S_ISDIR(info.st_mode);
}

QString displayFileName(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QByteArray readWholeFile(const QByteArray &path, const Failure *readError)
{
    const int fd = path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure::cannotOpenFile(displayFileName(path));
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw Failure::cannotOpenFile(displayFileName(path));
    }
    QByteArray bytes;
    bytes.reserve(S_ISREG(info.st_mode) ? qsizetype(info.st_size) : 0);
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            if (readError)
                throw *readError;
            throw Failure::cannotOpenFile(displayFileName(path));
        }
        bytes.append(chunk, got);
    }
    ::close(fd);
    return bytes;
}

namespace {

// A file whose permissions grant nobody write access counts as read-only,
// also for root, who could otherwise replace it.
bool isReadOnly(const QFileInfo &target)
{
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !target.isWritable() || !(target.permissions() & anyWrite);
}

// The player sees only "Stream write error"; the log keeps why (a full disk,
// a quota, an I/O error).
void logWriteFailure(const QString &name, const QSaveFile &file)
{
    qWarning("Cannot save %s: %s", qPrintable(name), qPrintable(file.errorString()));
}

} // namespace

void saveWholeFile(const QByteArray &path, const QByteArray &bytes)
{
    const QString name = displayFileName(path);
    // Qt's file classes take names as text; a name that does not survive the
    // round trip would be written under another name.
    if (name.isEmpty() || QFile::encodeName(name) != path)
        throw Failure::cannotCreateFile(name);

    // The file a symlink leads to is the one that must be writable.
    const QString resolved = QFileInfo(name).canonicalFilePath();
    const QFileInfo target(resolved.isEmpty() ? name : resolved);
    if (target.exists() && (target.isDir() || isReadOnly(target)))
        throw Failure::cannotCreateFile(name);

    QSaveFile file(name);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure::cannotCreateFile(name);
    // The new file keeps the old one's permissions; when it cannot, the save
    // goes on with the default ones.
    if (target.exists() && !file.setPermissions(target.permissions()))
        qWarning("Cannot keep the permissions of %s (%s); it is saved with default permissions", qPrintable(name),
                 qPrintable(file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        logWriteFailure(name, file);
        file.cancelWriting();
        throw Failure::streamWriteError();
    }
    if (!file.commit()) {
        logWriteFailure(name, file);
        throw Failure::streamWriteError();
    }
}
