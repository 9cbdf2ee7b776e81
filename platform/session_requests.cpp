#include "platform/session_requests.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

bool hasService(const QDBusConnection &bus, const QString &service)
{
    QDBusConnectionInterface *iface = bus.interface();
    return iface && iface->isServiceRegistered(service).value();
}

// Sends a call without waiting for its reply: a session manager that starts
// logging out may never answer, and the window must not freeze meanwhile.
void sendCall(QDBusConnection bus, const QString &service, const QString &path,
              const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    bus.send(call);
}

// Waits until the bus has routed everything sent so far on this connection,
// so the log-off request reaches its recipient before the power-off request.
void syncWithBus(const QDBusConnection &bus)
{
    QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetId"));
    bus.call(ping, QDBus::Block, 2000);
}

} // namespace

void requestLogOff()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (hasService(bus, QStringLiteral("org.gnome.SessionManager"))) {
        // Mode 1: log out without a confirmation dialog, not forced.
        sendCall(bus, QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                 QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Logout"),
                 {QVariant::fromValue(uint(1))});
    } else if (hasService(bus, QStringLiteral("org.kde.ksmserver"))) {
        // confirm = 0 (no dialog), type = 0 (log out only), mode = 0 (when ready)
        sendCall(bus, QStringLiteral("org.kde.ksmserver"), QStringLiteral("/KSMServer"),
                 QStringLiteral("org.kde.KSMServerInterface"), QStringLiteral("logout"),
                 {QVariant::fromValue(0), QVariant::fromValue(0), QVariant::fromValue(0)});
    } else if (hasService(bus, QStringLiteral("org.xfce.SessionManager"))) {
        // show_dialog = false, allow_save = true
        sendCall(bus, QStringLiteral("org.xfce.SessionManager"), QStringLiteral("/org/xfce/SessionManager"),
                 QStringLiteral("org.xfce.Session.Manager"), QStringLiteral("Logout"),
                 {QVariant::fromValue(false), QVariant::fromValue(true)});
    } else {
        return;
    }
    syncWithBus(bus);
}

void requestPowerOff()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    sendCall(bus, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"),
             {QVariant::fromValue(false)});
    syncWithBus(bus);
}
