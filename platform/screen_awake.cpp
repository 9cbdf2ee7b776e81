#include "platform/screen_awake.h"

#include "platform/screen_awake_x11.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

#include <optional>

namespace {

const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Reason = QStringLiteral("Showing lyrics on stage");
// How long the desktop may take to answer; the program's exit waits for an
// answer still due at most this long.
constexpr int InhibitTimeoutMs = 3000;
constexpr int ReleaseTimeoutMs = 1000;

// The Inhibit call while its answer is due.
std::optional<QDBusPendingCall> inhibitCall;
// The desktop's cookie for the inhibition; 0 while none is held.
uint cookie = 0;
bool xSaverSuspended = false;

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService, method);
}

// Takes the answer of the Inhibit call: the cookie, or a failure, logged.
void takeInhibitAnswer()
{
    if (!inhibitCall)
        return;
    const QDBusPendingReply<uint> reply = *inhibitCall;
    inhibitCall.reset();
    if (reply.isError()) {
        qInfo("Screen saver: the desktop did not take the request to keep the screen on (%s)",
              qPrintable(reply.error().message()));
        return;
    }
    cookie = reply.value();
}

void inhibitDesktopSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qInfo("Screen saver: no session bus; the desktop may blank the screen");
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << Reason;
    inhibitCall = bus.asyncCall(call, InhibitTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(*inhibitCall);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher] {
        watcher->deleteLater();
        takeInhibitAnswer();
    });
}

} // namespace

void keepScreenAwake()
{
    inhibitDesktopSaver();
    xSaverSuspended = suspendXScreenSaver(true);
    if (!xSaverSuspended && QGuiApplication::platformName() == QLatin1String("xcb"))
        qInfo("Screen saver: the X server's own saver could not be suspended");
}

void releaseScreenAwake()
{
    if (xSaverSuspended) {
        suspendXScreenSaver(false);
        xSaverSuspended = false;
    }
    // An answer still due brings the cookie to give back.
    if (inhibitCall) {
        inhibitCall->waitForFinished();
        takeInhibitAnswer();
    }
    if (cookie == 0)
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    cookie = 0;
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, ReleaseTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qInfo("Screen saver: releasing the request to keep the screen on failed: %s", qPrintable(answer.errorMessage()));
}
