/*
 * Runs a throwaway D-Bus daemon for a test and stands in for services on it. start() writes a
 * configuration, launches the daemon and reads back the address that a CallRecorder can connect
 * to. Incoming calls reach handleMessage(), which stores each one before deciding whether to
 * answer it from the replies map.
 */
#include "private_bus.h"

#include <QFile>

#include <csignal>
#include <sys/prctl.h>

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    if (daemon_.state() != QProcess::NotRunning) {
        thaw();
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

// Call this from a thread that outlives the daemon: the parent-death signal fires when the thread
// that forked it ends.
bool PrivateBus::start()
{
    if (!dir_.isValid())
        return false;
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=%1</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n").arg(dir_.filePath(QStringLiteral("bus"))).toUtf8());
    // Closing flushes the buffered text, so the daemon finds the whole configuration.
    file.close();
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // The daemon goes when the test goes, even when the test crashes.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With --nofork the process QProcess started stays the daemon itself, so pid_ is the right one
    // to signal.
    daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    daemon_.start();
    if (!daemon_.waitForStarted(5000))
        return false;
    // Output may arrive in pieces; the five seconds apply to each wait, not to the whole line.
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(5000))
            return false;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    pid_ = daemon_.processId();
    return !address_.isEmpty();
}

bool PrivateBus::freeze()
{
    // Until start() succeeds pid_ is 0, and kill() with 0 would stop the test's own process group.
    return pid_ > 0 && ::kill(pid_t(pid_), SIGSTOP) == 0;
}

bool PrivateBus::thaw()
{
    return pid_ > 0 && ::kill(pid_t(pid_), SIGCONT) == 0;
}

CallRecorder::CallRecorder(const QString &address, const QString &connectionName)
    : connectionName_(connectionName)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
}

CallRecorder::~CallRecorder()
{
    QDBusConnection(connectionName_).unregisterObject(QStringLiteral("/"));
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool CallRecorder::own(const QString &service)
{
    return QDBusConnection(connectionName_).registerService(service);
}

QString CallRecorder::introspect(const QString &) const
{
    return QString();
}

bool CallRecorder::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    calls.append(message);
    // Returning true marks the call as handled, so QtDBus sends no error reply of its own.
    if (!answers || !message.isReplyRequired())
        return true;
    connection.send(message.createReply(replies.value(message.member())));
    return true;
}


