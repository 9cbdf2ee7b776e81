#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QVariantList>
#include <QProcess>
#include <QTemporaryDir>

// A private dbus-daemon for one test: no service directories (nothing is
// ever started on demand) and a socket in a temporary folder. Point both
// DBUS_SESSION_BUS_ADDRESS and DBUS_SYSTEM_BUS_ADDRESS at address() before
// the code under test first touches a bus.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    // Starts the daemon; false when it could not be started.
    bool start();
    // The daemon's address, as for DBUS_*_BUS_ADDRESS.
    QString address() const { return address_; }
    // Stops the daemon in its tracks (SIGSTOP): connections stay open, but
    // nothing is routed or answered until thaw(). Safe from any thread.
    bool freeze();
    // Lets a frozen daemon go on (SIGCONT). Safe from any thread.
    bool thaw();

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    qint64 pid_ = 0;
};

// Owns well-known names on a private bus and records every method call
// made to any object path below "/".
class CallRecorder : public QDBusVirtualObject
{
    Q_OBJECT
public:
    // Connects to the bus at address under the given connection name.
    CallRecorder(const QString &address, const QString &connectionName);
    ~CallRecorder() override;
    // Takes a well-known name such as "org.freedesktop.login1".
    bool own(const QString &service);
    // Every call received so far, in order of arrival.
    QList<QDBusMessage> calls;
    // False: calls are recorded but never answered, as by a hung service.
    bool answers = true;
    // The arguments of the answer to a method, by the method's name; an
    // empty answer for methods not named here.
    QMap<QString, QVariantList> replies;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QString connectionName_;
};
