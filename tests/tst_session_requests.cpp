// Escape in the lyrics pane asks the desktop session to log off, then logind
// to power off. Checked against a private bus whose recorder owns the
// services: no test ever reaches a real bus.

#include "test_support.h"
#include "private_bus.h"

#include "platform/session_requests.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"

#include <QDBusConnection>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// Each test puts a window and a recorder on one private bus. The recorder owns the service names
// the program calls, so a request made by a key press ends up in its list in order of arrival,
// where the test compares it with what it expects.
class SessionRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void escapeRequests_data();
    void escapeRequests();
    void escapeInSelectorDoesNothing();
    void hungBusDoesNotHoldWindow_data();
    void hungBusDoesNotHoldWindow();

private:
    // Waits until the program has handed every request to its bus and the
    // bus has routed it to the recorder, by sending a marker after it on each
    // connection.
    bool flushProgramCalls(CallRecorder &recorder);

    PrivateBus bus_;
    // Numbers the recorders over the whole run, so that each gets a name of its own: recorder1,
    // recorder2 and so on.
    int recorders_ = 0;
};

void SessionRequestsTest::initTestCase()
{
    if (!bus_.start())
        QFAIL("dbus-daemon could not be started");
    // Both addresses must be set before the first use of sessionBus or systemBus, because Qt makes
    // these connections once and keeps them. Pointing both at the same bus lets one recorder see
    // log-off and power-off together.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

bool SessionRequestsTest::flushProgramCalls(CallRecorder &recorder)
{
    // The requests may still be waiting after the key press has returned, so this waits up to 30
    // seconds until none is pending before it sends any marker.
    if (!QTest::qWaitFor([] { return !sessionRequestsPending(); }, 30000))
        return false;
    const QString marker = QStringLiteral("org.chordlamp.TestMarker");
    if (!recorder.own(marker))
        return false;
    // D-Bus keeps messages in order within one connection but not between two, so each connection
    // gets its own marker.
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

// The program's calls that reached the recorder, as interface.member.
static QStringList programCalls(const CallRecorder &recorder)
{
    QStringList members;
    for (const QDBusMessage &call : recorder.calls) {
        if (call.member() != QLatin1String("Mark"))
            members << call.interface() + QLatin1Char('.') + call.member();
    }
    return members;
}

void SessionRequestsTest::escapeRequests_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("logOff");
    QTest::addColumn<QVariantList>("logOffArguments");
    // The argument is wrapped as uint because a plain 1 would be stored as an int, and the test
    // compares the types too.
    QTest::newRow("nominal: GNOME") << "org.gnome.SessionManager" << int(Qt::NoModifier)
                                    << "org.gnome.SessionManager.Logout" << QVariantList{QVariant::fromValue(uint(1))};
    QTest::newRow("nominal: Shift+Escape acts alike") << "org.gnome.SessionManager" << int(Qt::ShiftModifier)
                                                      << "org.gnome.SessionManager.Logout" << QVariantList{QVariant::fromValue(uint(1))};
    QTest::newRow("nominal: KDE") << "org.kde.ksmserver" << int(Qt::NoModifier) << "org.kde.KSMServerInterface.logout"
                                  << QVariantList{0, 0, 0};
    QTest::newRow("nominal: Xfce") << "org.xfce.SessionManager" << int(Qt::NoModifier)
                                   << "org.xfce.Session.Manager.Logout" << QVariantList{false, true};
    // With no session manager on the bus the log-off has nowhere to go. The power-off must still
    // be sent, so it is the single call expected.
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
    // The desktop is told to the program by nothing but which session manager name has an owner
    // here.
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
    // Comparing whole lists in arrival order also catches a power-off sent before the log-off, a
    // request sent twice or a call to another desktop.
    QCOMPARE(members, expected);
    if (!logOff.isEmpty()) {
        // Equal values do not settle it, since QVariant treats an int 1 and a uint 1 as equal;
        // hence the separate check of the type.
        QCOMPARE(arguments.first(), logOffArguments);
        // GNOME takes an unsigned mode; a signed one fails there.
        QCOMPARE(arguments.first().first().metaType(), logOffArguments.first().metaType());
    }
    // The last call is PowerOff. Its one argument, false, tells logind not to ask the user for
    // authorization.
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
    // The services are present even though no request is expected, so that a wrong one would be
    // recorded instead of failing unnoticed.
    QVERIFY(recorder.own(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(recorder.own(QStringLiteral("org.gnome.SessionManager")));

    // The key goes to the edit field and to the box around it, as the two handle keys separately.
    QTest::keyClick(window.ComboBox1->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(window.ComboBox1, Qt::Key_Escape);
    QVERIFY(flushProgramCalls(recorder));
    for (const QDBusMessage &call : recorder.calls)
        QCOMPARE(call.member(), QStringLiteral("Mark"));
}

void SessionRequestsTest::hungBusDoesNotHoldWindow_data()
{
    QTest::addColumn<bool>("busHangs");
    QTest::addColumn<int>("escapes");
    // With false the bus still delivers but the services do not reply; with true the daemon itself
    // is halted, so requests cannot even be routed.
    QTest::newRow("robustness: session manager and logind never answer") << false << 1;
    QTest::newRow("robustness: bus daemon stops answering") << true << 1;
    QTest::newRow("robustness: bus daemon stops answering, Escape repeated") << true << 2;
}

// A session manager busy logging out, or a bus that has stopped answering,
// must not freeze the window: the window's ticks go on while the requests
// wait, and once the bus answers again both arrive, log-off first.
void SessionRequestsTest::hungBusDoesNotHoldWindow()
{
    QFETCH(bool, busHangs);
    QFETCH(int, escapes);

    TempWorkDir dir;
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    resetProgramState();
    TForm1 window;
    CallRecorder recorder(bus_.address(), QStringLiteral("recorder%1").arg(++recorders_));
    QVERIFY(recorder.own(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(recorder.own(QStringLiteral("org.gnome.SessionManager")));
    // The recorder still notes the calls but sends no reply, like a session manager busy with its
    // own log-off.
    recorder.answers = false;
    QVERIFY(flushProgramCalls(recorder));

    // Counted on the window's thread and read by the watchdog, hence atomic. The ticker needs the
    // window's event loop, so a blocked window stops the count.
    std::atomic<int> ticks{0};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    // The bus comes back only once the window has gone on ticking after the
    // Escape key, or after a long grace period if it never does.
    constexpr int ticksWanted = 5;
    // -1 means that Escape has not been reached yet, and the watchdog ignores the ticks until
    // then. With 3 stored here, it waits for a count of 8.
    std::atomic<int> ticksAtEscape{-1};
    std::atomic<bool> tickedWhileHung{false};
    std::atomic<bool> busBack{false};
    if (busHangs)
        QVERIFY(bus_.freeze());
    // A thread of its own is needed because a window stuck on the bus could not thaw it. After
    // about ten seconds the bus is thawed anyway, so a stuck window ends in a failed check rather
    // than a hang.
    std::thread watchdog([&] {
        for (int waited = 0; waited < 10000; waited += 5) {
            const int start = ticksAtEscape.load();
            if (start >= 0 && ticks.load() >= start + ticksWanted) {
                tickedWhileHung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (busHangs)
            bus_.thaw();
        busBack = true;
    });

    // Stored before the key is pressed, so that time spent blocked inside the key handler counts
    // against the window.
    ticksAtEscape = ticks.load();
    for (int i = 0; i < escapes; ++i)
        QTest::keyClick(window.RichEdit1, Qt::Key_Escape);
    // Runs the event loop that drives the ticker. The limit of 60 seconds lies well above the
    // watchdog's ten.
    const bool returned = QTest::qWaitFor([&] { return busBack.load(); }, 60000);
    // Joined before any check, because a failing QVERIFY returns from the function and destroying
    // a thread that is still joinable ends the program.
    watchdog.join();
    QVERIFY(returned);
    QVERIFY2(tickedWhileHung, "the window stopped ticking while the bus did not answer");

    QVERIFY(flushProgramCalls(recorder));
    QStringList expected;
    // Each Escape adds a pair, so two presses must give log-off, power-off, log-off, power-off.
    for (int i = 0; i < escapes; ++i)
        expected << QStringLiteral("org.gnome.SessionManager.Logout") << QStringLiteral("org.freedesktop.login1.Manager.PowerOff");
    QCOMPARE(programCalls(recorder), expected);
    QVERIFY(messages.messages.isEmpty());
}

QTEST_MAIN(SessionRequestsTest)
#include "tst_session_requests.moc"
