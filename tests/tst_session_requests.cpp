// Escape in the lyrics pane asks the desktop session to log off, then logind
// to power off. Checked against a private bus whose recorder owns the
// services: no test ever reaches a real bus.

#include "test_support.h"
#include "private_bus.h"

#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"

#include <QDBusConnection>
#include <QLineEdit>
#include <QtTest>

#include <memory>

class SessionRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void escapeRequests_data();
    void escapeRequests();
    void escapeInSelectorDoesNothing();

private:
    // Waits until everything the program sent on both buses has been routed
    // to the recorder, by sending a marker after it on each connection.
    bool flushProgramCalls(CallRecorder &recorder);

    PrivateBus bus_;
    int recorders_ = 0;
};

void SessionRequestsTest::initTestCase()
{
    if (!bus_.start())
        QFAIL("dbus-daemon could not be started");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

bool SessionRequestsTest::flushProgramCalls(CallRecorder &recorder)
{
    const QString marker = QStringLiteral("org.chordlamp.TestMarker");
    if (!recorder.own(marker))
        return false;
    for (QDBusConnection bus : {QDBusConnection::sessionBus(), QDBusConnection::systemBus()})
        bus.send(QDBusMessage::createMethodCall(marker, QStringLiteral("/marker"), marker, QStringLiteral("Mark")));
    auto markers = [&] {
        int count = 0;
        for (const QDBusMessage &call : recorder.calls)
            count += call.member() == QLatin1String("Mark");
        return count;
    };
    return QTest::qWaitFor([&] { return markers() == 2; }, 10000);
}

void SessionRequestsTest::escapeRequests_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("logOff");
    QTest::addColumn<QVariantList>("logOffArguments");
    QTest::newRow("nominal: GNOME") << "org.gnome.SessionManager" << int(Qt::NoModifier)
                                    << "org.gnome.SessionManager.Logout" << QVariantList{QVariant::fromValue(uint(1))};
    QTest::newRow("nominal: Shift+Escape acts alike") << "org.gnome.SessionManager" << int(Qt::ShiftModifier)
                                                      << "org.gnome.SessionManager.Logout" << QVariantList{QVariant::fromValue(uint(1))};
    QTest::newRow("nominal: KDE") << "org.kde.ksmserver" << int(Qt::NoModifier) << "org.kde.KSMServerInterface.logout"
                                  << QVariantList{0, 0, 0};
    QTest::newRow("nominal: Xfce") << "org.xfce.SessionManager" << int(Qt::NoModifier)
                                   << "org.xfce.Session.Manager.Logout" << QVariantList{false, true};
    QTest::newRow("boundary: no session manager, power-off still asked") << "" << int(Qt::NoModifier) << ""
                                                                         << QVariantList{};
}

void SessionRequestsTest::escapeRequests()
{
    QFETCH(QString, desktop);
    QFETCH(int, modifiers);
    QFETCH(QString, logOff);
    QFETCH(QVariantList, logOffArguments);

    TempWorkDir dir;
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    resetProgramState();
    TForm1 window;

    CallRecorder recorder(bus_.address(), QStringLiteral("recorder%1").arg(++recorders_));
    QVERIFY(recorder.own(QStringLiteral("org.freedesktop.login1")));
    if (!desktop.isEmpty())
        QVERIFY(recorder.own(desktop));

    QTest::keyClick(window.RichEdit1, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
    QVERIFY(flushProgramCalls(recorder));

    QStringList members;
    QList<QVariantList> arguments;
    for (const QDBusMessage &call : recorder.calls) {
        if (call.member() == QLatin1String("Mark"))
            continue;
        members << call.interface() + QLatin1Char('.') + call.member();
        arguments << call.arguments();
    }
    QStringList expected;
    if (!logOff.isEmpty())
        expected << logOff;
    expected << QStringLiteral("org.freedesktop.login1.Manager.PowerOff");
    QCOMPARE(members, expected);
    if (!logOff.isEmpty()) {
        QCOMPARE(arguments.first(), logOffArguments);
        // GNOME takes an unsigned mode; a signed one fails there.
        QCOMPARE(arguments.first().first().metaType(), logOffArguments.first().metaType());
    }
    QCOMPARE(arguments.last(), QVariantList{false});
    QVERIFY(messages.messages.isEmpty());
}

void SessionRequestsTest::escapeInSelectorDoesNothing()
{
    TempWorkDir dir;
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    resetProgramState();
    TForm1 window;
    CallRecorder recorder(bus_.address(), QStringLiteral("recorder%1").arg(++recorders_));
    QVERIFY(recorder.own(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(recorder.own(QStringLiteral("org.gnome.SessionManager")));

    QTest::keyClick(window.ComboBox1->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(window.ComboBox1, Qt::Key_Escape);
    QVERIFY(flushProgramCalls(recorder));
    for (const QDBusMessage &call : recorder.calls)
        QCOMPARE(call.member(), QStringLiteral("Mark"));
}

QTEST_MAIN(SessionRequestsTest)
#include "tst_session_requests.moc"
