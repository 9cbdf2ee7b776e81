#pragma once

#include <QByteArray>
#include <QString>

// True when a non-directory entry of that name exists; a symlink counts when
// it leads to a file, a dangling one does not. Any file date counts.
bool fileExists(const QByteArray &path);

// A path as text, for messages and for Qt's file classes.
QString displayFileName(const QByteArray &path);

class Failure;

// The whole content of the file at path, read by its raw bytes. Throws
// "Cannot open file %s" when it cannot be opened, and readError (by default
// the same) when reading fails after the open.
QByteArray readWholeFile(const QByteArray &path, const Failure *readError = nullptr);

// Replaces the file at path by bytes without ever leaving it cut short: the
// new content goes to a temporary file in the same folder, is flushed to
// disk and then renamed over the old one. A symlink is followed to its
// target, and the target keeps its permissions. When the folder is not
// writable but the file is, the file is rewritten in place instead.
// Throws "Cannot create file %s" when the file cannot be created or is
// read-only, "Stream write error" when the content cannot be written out
// (the system's reason goes to the log as a warning).
void saveWholeFile(const QByteArray &path, const QByteArray &bytes);
