#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// An X server of the test's own (Xvfb, one screen, 24-bit), so a window
// manager started on it never touches the display other tests share, and
// its screen can be larger than theirs.
class PrivateDisplay
{
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // Starts the server on a free display number and waits until it accepts
    // connections; needs no Qt application object. False when it did not.
    bool start(QSize screen);
    // The display's name, ":N"; empty before start() succeeded.
    QByteArray name() const { return name_; }
    // Stops the server and waits for it to end.
    void stop();

private:
    pid_t pid_ = -1;
    QByteArray name_;
};

// A window manager (metacity or openbox) running on an X display, with a
// private home so it reads and writes nothing of the user's.
class WindowManager
{
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Starts `program` on `display` and waits until it manages windows: a
    // probe window it is given gets reparented into a frame. False, with
    // errorString() set, when the program does not start or manage in time.
    bool start(const QString &program, const QByteArray &display, int timeoutMs = 30000);
    // Asks the window manager to end and waits for it; windows it framed go
    // back to the root window.
    void stop();
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    QString errorString() const { return error_; }

private:
    QProcess process_;
    QTemporaryDir home_;
    QString error_;
};
