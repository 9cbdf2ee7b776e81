#pragma once

#include "platform/message_boxes.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private temporary folder made the current directory for the life of the
// object; the previous current directory comes back afterwards.
class TempWorkDir
{
public:
    TempWorkDir();
    ~TempWorkDir();
    bool isValid() const { return dir_.isValid(); }
    // The folder's path, without a trailing "/".
    QString path() const { return dir_.path(); }
    // path() + "/" + name.
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Records every error display and plain message box instead of showing them.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    // Every message so far, with the box that showed it.
    QList<QPair<MessageKind, QString>> messages;
    // The texts only.
    QStringList texts() const;
};

// Writes bytes to a file, replacing it; false on failure.
bool writeBytes(const QString &path, const QByteArray &bytes);
// The whole content of a file; a null array when it cannot be read.
QByteArray readBytes(const QString &path);

// Every file below `folder`, hidden ones included, as sorted paths relative
// to it.
QStringList filesBelow(const QString &folder);

// Resets the program's module state to its start values through the same
// resets start-up runs.
void resetProgramState();

class QWidget;

// Activates a top-level window as the player's click would. A window manager
// may keep the focus where it is for a program's own request (openbox does
// for the first window it maps after the display saw input); then the
// request goes as a pager's (wmctrl), as when the user picks the window.
// True once the window is active.
bool activateWindowForTest(QWidget *window);
