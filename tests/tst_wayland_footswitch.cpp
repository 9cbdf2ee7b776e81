// The program as a Wayland client of a real compositor (weston, headless, so
// no window of the program ever gets the keyboard): the window is built in
// this process on the Wayland connection, COM1 is the pty foot switch, and a
// press must still turn the pane exactly one page. Escape still sends both
// session requests, to a private bus.
//
// Keys the test itself types are presses only: a key release in a text
// control asks for an on-screen keyboard, and Qt's Wayland input context
// crashes on that request when the compositor has no seat.

#include "footswitch/page_turn.h"
#include "platform/key_injection.h"
#include "platform/port_resolver.h"
#include "platform/session_requests.h"
#include "support/long_song.h"
#include "support/page_down_counter.h"
#include "support/private_bus.h"
#include "support/pty_switch.h"
#include "support/test_support.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/page_turn_route.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// weston with its headless backend on a socket in a private 0700 runtime
// folder. Started before the application object, so Qt's Wayland platform
// finds it when it connects.
class HeadlessWeston
{
public:
    ~HeadlessWeston()
    {
        if (weston_.state() == QProcess::NotRunning)
            return;
        weston_.terminate();
        if (!weston_.waitForFinished(10000)) {
            weston_.kill();
            weston_.waitForFinished(5000);
        }
    }

    // Starts weston and waits until it takes connections; on failure, why not.
    bool start(QString *why)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (program.isEmpty())
            return fail(why, QStringLiteral("weston is not installed"));
        if (!dir_.isValid())
            return fail(why, QStringLiteral("no temporary folder for weston's runtime folder"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        for (const char *name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"})
            environment.remove(QLatin1String(name));
        weston_.setProcessEnvironment(environment);
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        // weston goes when this test goes, even when the test crashes.
        weston_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        weston_.start(program, {QStringLiteral("--backend=headless-backend.so"),
                                QStringLiteral("--socket=") + socketName(), QStringLiteral("--no-config"),
                                QStringLiteral("--idle-time=0"), QStringLiteral("--log=") + logPath()});
        if (!weston_.waitForStarted(10000))
            return fail(why, QStringLiteral("weston could not be started: ") + weston_.errorString());
        for (int attempt = 0; attempt < 300; ++attempt) {
            if (acceptsConnections())
                return true;
            if (weston_.waitForFinished(50))
                return fail(why, QStringLiteral("weston stopped at start:\n") + log());
        }
        return fail(why, QStringLiteral("weston took no connection:\n") + log());
    }

    QString runtimeDir() const { return dir_.path(); }
    QString socketName() const { return QStringLiteral("chordlamp-test"); }
    bool running() const { return weston_.state() == QProcess::Running; }

private:
    QString logPath() const { return dir_.filePath(QStringLiteral("weston.log")); }
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString();
    }
    static bool fail(QString *why, const QString &text)
    {
        *why = text;
        return false;
    }
    bool acceptsConnections() const
    {
        const QByteArray path = QFile::encodeName(dir_.filePath(socketName()));
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof(address.sun_path))
            return false;
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }

    QTemporaryDir dir_;
    QProcess weston_;
};

HeadlessWeston *weston = nullptr;
QString westonFailure;
PrivateBus *privateBus = nullptr;

} // namespace

class TestWaylandFootSwitch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!weston)
            QSKIP(qPrintable(QStringLiteral("weston's headless backend could not be started, so there is "
                                            "no Wayland compositor to test on: ") + westonFailure));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY2(privateBus, "dbus-daemon could not be started");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(QDBusConnection::systemBus().isConnected());
    }

    void init()
    {
        work_ = std::make_unique<TempWorkDir>();
        // COM1, switch delay 1 s, no song.
        QVERIFY(writeBytes(work_->filePath("cfg.cfg"), "1\r\n1\r\n0\r\n"));
        resetProgramState();
        pty_ = std::make_unique<PtySwitch>();
        QVERIFY(pty_->isValid());
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty_->devicePath()}});
        window_ = std::make_unique<TForm1>();
        window_->RichEdit1->setPlainText(longSong(600, QStringLiteral("\n")));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->RichEdit1->setFocus();
        QCOMPARE(window_->focusWidget(), window_->RichEdit1);
        if (!window_->isActiveWindow())
            qInfo("the compositor gave no window the keyboard, as a headless one does");
        QCOMPARE(messages_.texts(), QStringList());
    }

    void cleanup()
    {
        window_.reset();
        pty_.reset();
        work_.reset();
        setComDeviceOverride(std::nullopt);
    }

    // One step on the switch: one Page Down press and release reaches the
    // pane, which moves exactly as far as one Page Down key moves it, and
    // nothing more follows.
    void pressTurnsOnePage()
    {
        LyricsPane *pane = window_->RichEdit1;
        QScrollBar *bar = pane->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        PageDownCounter keys;
        pane->installEventFilter(&keys);
        pty_->press();
        QTRY_COMPARE(keys.presses, 1);
        pty_->release();
        QVERIFY(!static_cast<PageTurnRoute &>(window_->pageTurns()).lastWentThroughXTest());
        QTRY_COMPARE(keys.releases, 1);
        const int turned = bar->value();
        QVERIFY(turned > 0);

        // Past the switch delay, with the switch released: no second turn.
        QTest::qWait(2'000);
        QCOMPARE(keys.presses, 1);
        QCOMPARE(keys.releases, 1);
        QCOMPARE(keys.repeats, 0);
        QCOMPARE(bar->value(), turned);
        QCOMPARE(messages_.texts(), QStringList());

        // As far as one Page Down key moves the same song from its start.
        pane->removeEventFilter(&keys);
        pane->setPlainText(longSong(600, QStringLiteral("\n")));
        QCOMPARE(bar->value(), 0);
        QTest::keyPress(pane, Qt::Key_PageDown);
        QCOMPARE(turned, bar->value());
    }

    // Escape in the pane still asks for the log-off, then the power-off.
    void realProgramTurnsPages();

    void escapeSendsBothRequests()
    {
        CallRecorder recorder(privateBus->address(), QStringLiteral("recorder"));
        QVERIFY(recorder.own(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(recorder.own(QStringLiteral("org.gnome.SessionManager")));

        QTest::keyPress(window_->RichEdit1, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!sessionRequestsPending(), 30000);
        auto calls = [&] {
            QStringList members;
            for (const QDBusMessage &call : recorder.calls)
                members << call.interface() + QLatin1Char('.') + call.member();
            return members;
        };
        QTRY_COMPARE(calls(), (QStringList{QStringLiteral("org.gnome.SessionManager.Logout"),
                                           QStringLiteral("org.freedesktop.login1.Manager.PowerOff")}));
        QVERIFY(weston->running());
    }

private:
    MessageRecorder messages_;
    std::unique_ptr<TempWorkDir> work_;
    std::unique_ptr<PtySwitch> pty_;
    std::unique_ptr<TForm1> window_;
};

// The program itself, started as a Wayland client of the same compositor
// with COM1 on the pty foot switch: it shows its window there, lives through
// page turns (each one a press and release delivered in the program) and
// stops quietly when the session ends.
void TestWaylandFootSwitch::realProgramTurnsPages()
{
    const QString executable = qEnvironmentVariable("CHORDLAMP_EXECUTABLE");
    if (executable.isEmpty())
        QSKIP("needs the program (run through ctest)");
    // A switch of its own: the window built in this process holds the other.
    PtySwitch pty;
    QVERIFY(pty.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CHORDLAMP_COM_DEVICES"), QStringLiteral("COM1=") + pty.devicePath());
    // The client's side of the Wayland protocol, on its standard error.
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work_->path());
    program.start(executable, {});
    QVERIFY(program.waitForStarted());
    QByteArray protocol;
    const auto shown = [&] {
        protocol += program.readAllStandardError();
        return protocol.contains("xdg_toplevel@") && protocol.contains(".set_title(\"Chordlamp V1.0\")");
    };
    QVERIFY2(QTest::qWaitFor(shown, 30000), protocol.right(2000).constData());
    // Probing, with no message box in the way.
    pty.clearSent();
    QTRY_VERIFY_WITH_TIMEOUT(pty.sent().size() >= 10, 10000);
    protocol += program.readAllStandardError();
    QVERIFY2(!protocol.contains(".set_title(\"Chordlamp\")"), "the program showed a message box");

    // Held for 2.5 s with a 1 s switch delay: two or three turns, counted
    // from the probes. A turn restarts the probe digits at 1; counting goes
    // from 1 to 9 and then to 1 again, so a 1 after any digit but 9 is a
    // turn. The press starts after a probe carrying 1 to 7, so the one it
    // catches is never a 9.
    auto digitsSent = [&] {
        QByteArray digits;
        for (const char byte : pty.sent())
            if (byte >= '1' && byte <= '9')
                digits.append(byte);
        return digits;
    };
    pty.clearSent();
    QVERIFY(QTest::qWaitFor([&] {
        const QByteArray digits = digitsSent();
        return !digits.isEmpty() && digits.back() >= '1' && digits.back() <= '7';
    }, 5000));
    pty.clearSent();
    pty.press();
    QTest::qWait(2'500);
    pty.release();
    // Past the delay after the last turn: a turn by the end read shows its
    // restart in the first probe after the delay.
    QTest::qWait(1'500);
    const QByteArray digits = digitsSent();
    int turns = 0;
    for (qsizetype i = 1; i < digits.size(); ++i)
        turns += digits.at(i) == '1' && digits.at(i - 1) != '9';
    QVERIFY2(turns >= 2 && turns <= 3, qPrintable(QStringLiteral("%1 turns, probes %2").arg(turns).arg(QString::fromLatin1(digits))));
    QVERIFY(pty.echoedCount() > 0);
    program.readAllStandardError();
    QCOMPARE(program.state(), QProcess::Running);

    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// weston and the private bus come up before the application object: Qt
// connects to the compositor when the application object is made.
int main(int argc, char *argv[])
{
    HeadlessWeston compositor;
    if (compositor.start(&westonFailure)) {
        weston = &compositor;
        qputenv("XDG_RUNTIME_DIR", compositor.runtimeDir().toUtf8());
        qputenv("WAYLAND_DISPLAY", compositor.socketName().toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    PrivateBus bus;
    if (bus.start()) {
        privateBus = &bus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestWaylandFootSwitch test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_wayland_footswitch.moc"
