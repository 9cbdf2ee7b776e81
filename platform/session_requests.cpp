#include "platform/session_requests.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <array>
#include <deque>
#include <functional>

namespace {

using Done = std::function<void()>;
using Step = std::function<void(Done)>;

// Runs one step at a time; each step says when it is done, so the next one
// starts only then. Nothing here ever blocks the event loop.
class StepQueue
{
public:
    void add(Step step)
    {
        steps_.push_back(std::move(step));
        if (!busy_)
            runNext();
    }
    bool busy() const { return busy_; }

private:
    void runNext()
    {
        if (steps_.empty()) {
            busy_ = false;
            return;
        }
        busy_ = true;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step([this] { runNext(); });
    }

    std::deque<Step> steps_;
    bool busy_ = false;
};

StepQueue requests;

QDBusMessage busDaemonCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
}

// Logs a call that failed; the request carries on as if it had gone through.
void warnFailed(const QString &what, const QDBusError &error)
{
    qWarning("D-Bus call %s failed: %s: %s", qPrintable(what), qPrintable(error.name()), qPrintable(error.message()));
}

// Calls `then` with the finished call once its answer (or its error, a
// time-out included) is in, from the event loop. An error answer is logged
// once, under `what`.
void whenAnswered(const QString &what, const QDBusPendingCall &call,
                  std::function<void(const QDBusPendingCall &)> then)
{
    auto *watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, what, then = std::move(then)] {
                         watcher->deleteLater();
                         if (watcher->isError())
                             warnFailed(what, watcher->error());
                         then(*watcher);
                     });
}

// Sends a call without waiting for its reply: a session manager that starts
// logging out may never answer. Only a call the connection refuses to send
// is logged.
void sendCall(QDBusConnection bus, const QString &service, const QString &path,
              const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    if (!bus.send(call))
        warnFailed(interface + QLatin1Char('.') + method, bus.lastError());
}

// Done once the bus daemon has answered a call sent after everything sent so
// far on this connection. The daemon works through one connection's messages
// in order, so by then it has passed every earlier one on to its recipient.
void whenHandedToBus(QDBusConnection bus, Done done)
{
    whenAnswered(QStringLiteral("org.freedesktop.DBus.GetId"), bus.asyncCall(busDaemonCall(QStringLiteral("GetId"))),
                 [done = std::move(done)](const QDBusPendingCall &) { done(); });
}

struct SessionManager
{
    const char *service;
    const char *path;
    const char *interface;
    const char *method;
    QVariantList arguments;
};

// In order of preference, when more than one is on the bus.
const std::array<SessionManager, 3> &sessionManagers()
{
    static const std::array<SessionManager, 3> managers = {{
        // Mode 1: log out without a confirmation dialog, not forced. The mode
        // is unsigned; a signed one is refused there.
        {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout",
         {QVariant::fromValue(uint(1))}},
        // confirm = 0 (no dialog), type = 0 (log out only), mode = 0 (when ready)
        {"org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout",
         {QVariant::fromValue(0), QVariant::fromValue(0), QVariant::fromValue(0)}},
        // show_dialog = false, allow_save = true
        {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout",
         {QVariant::fromValue(false), QVariant::fromValue(true)}},
    }};
    return managers;
}

// One question to the bus daemon (which names are owned now) picks the
// session manager, instead of one blocking question per candidate.
void logOff(Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        warnFailed(QStringLiteral("to log off (no session bus)"), bus.lastError());
        return done();
    }
    whenAnswered(QStringLiteral("org.freedesktop.DBus.ListNames"), bus.asyncCall(busDaemonCall(QStringLiteral("ListNames"))),
                 [bus, done = std::move(done)](const QDBusPendingCall &call) {
                     const QStringList names = QDBusPendingReply<QStringList>(call).value();
                     for (const SessionManager &manager : sessionManagers()) {
                         if (!names.contains(QLatin1String(manager.service)))
                             continue;
                         sendCall(bus, QLatin1String(manager.service), QLatin1String(manager.path),
                                  QLatin1String(manager.interface), QLatin1String(manager.method),
                                  manager.arguments);
                         return whenHandedToBus(bus, done);
                     }
                     done();
                 });
}

void powerOff(Done done)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        warnFailed(QStringLiteral("to power off (no system bus)"), bus.lastError());
        return done();
    }
    sendCall(bus, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"),
             {QVariant::fromValue(false)});
    // A held Escape repeats both requests: the next log-off follows this one.
    whenHandedToBus(bus, std::move(done));
}

} // namespace

void requestLogOff()
{
    requests.add(logOff);
}

void requestPowerOff()
{
    requests.add(powerOff);
}

bool sessionRequestsPending()
{
    return requests.busy();
}
