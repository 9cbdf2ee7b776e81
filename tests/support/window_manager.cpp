#include "window_manager.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateDisplay::~PrivateDisplay()
{
    stop();
}

bool PrivateDisplay::start(QSize screen)
{
    stop();
    // Xvfb writes the display number it chose to the pipe's write end, the
    // one descriptor of ours it inherits. Without -noreset the server resets
    // when its last client leaves, and a client connecting during the reset
    // is dropped: the check below is such a last client, and the test's own
    // connection follows it at once.
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const QByteArray geometry = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()) + "x24";
    const QByteArray writeEnd = QByteArray::number(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        // The server ends with the test, whatever way the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", writeEnd.constData(), "-screen", "0", geometry.constData(), "-nolisten",
               "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return false;
    }
    QByteArray number;
    QDeadlineTimer deadline(30000);
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd readable{fds[0], POLLIN, 0};
        if (poll(&readable, 1, int(std::min<qint64>(deadline.remainingTime(), 1000))) <= 0)
            continue;
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        stop();
        return false;
    }
    name_ = ':' + number.trimmed();
    Display *display = XOpenDisplay(name_.constData());
    if (!display) {
        stop();
        return false;
    }
    XCloseDisplay(display);
    return true;
}

void PrivateDisplay::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    name_.clear();
}

namespace {

// True once a window manager has put the window into a frame of its own.
bool reparented(Display *display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    return parent != 0 && parent != root;
}

} // namespace

WindowManager::~WindowManager()
{
    stop();
}

bool WindowManager::start(const QString &program, const QByteArray &display, int timeoutMs)
{
    stop();
    error_.clear();
    if (!home_.isValid()) {
        error_ = QStringLiteral("no private home folder");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    // Settings stay in memory, and no bus of the user's or the system's is reached.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/chordlamp-no-session-bus"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/chordlamp-no-system-bus"));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(home_.path());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());

    process_.start(program, {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(10000)) {
        error_ = program + QStringLiteral(" did not start: ") + process_.errorString();
        return false;
    }

    Display *x = XOpenDisplay(display.constData());
    if (!x) {
        error_ = QStringLiteral("cannot open display ") + QString::fromLocal8Bit(display);
        stop();
        return false;
    }
    const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 64, 64, 0, 0, 0);
    XStoreName(x, probe, "window manager probe");
    XMapWindow(x, probe);
    XFlush(x);
    QDeadlineTimer deadline(timeoutMs);
    bool managed = false;
    while (!(managed = reparented(x, probe)) && !deadline.hasExpired()) {
        // Waiting on the process doubles as the pause between looks.
        if (process_.waitForFinished(20))
            break;
    }
    XDestroyWindow(x, probe);
    XCloseDisplay(x);
    if (!managed) {
        error_ = program + (isRunning() ? QStringLiteral(" framed no window in time") : QStringLiteral(" ended at start"));
        stop();
        return false;
    }
    return true;
}

void WindowManager::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}
