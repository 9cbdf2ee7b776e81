/*
 * Helpers that give a test its own working folder, recorded messages, simple file access, fresh
 * program state and an active window. The folder and the recorder change process-wide settings for
 * as long as they live.
 */
#include "test_support.h"

#include <QWidget>

#include <QTest>

#include <QProcess>

#include "app/module_init.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

TempWorkDir::TempWorkDir() : previous_(QDir::currentPath())
{
    // Without a valid temporary folder the working folder stays as it was.
    if (dir_.isValid())
        QDir::setCurrent(dir_.path());
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(previous_);
}

MessageRecorder::MessageRecorder()
{
    setMessagePresenter([this](MessageKind kind, const QString &text) { messages.append({kind, text}); });
}

MessageRecorder::~MessageRecorder()
{
    // The presenter captures `this`, so it must go before the object does. It is cleared, not set
    // back to an earlier one.
    setMessagePresenter({});
}

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const auto &message : messages)
        result << message.second;
    return result;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // A null result means the file could not be opened; an empty file gives an empty but non-null
    // array.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

void resetProgramState()
{
    initializeModule();
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool activateWindowForTest(QWidget *window)
{
    window->activateWindow();
    if (QTest::qWaitForWindowActive(window, 2000))
        return true;
    // Its exit code is ignored: the wait below decides.
    QProcess::execute(QStringLiteral("wmctrl"),
                      {QStringLiteral("-i"), QStringLiteral("-a"), QString::number(window->winId())});
    return QTest::qWaitForWindowActive(window);
}
