/*
 * Drives the serial link against a pseudo-terminal that plays the foot switch, so opening,
 * probing, reading, failing and recovering run without hardware. A test points a port name at its
 * pty through the device override, opens the port, then looks at the bytes that crossed the line
 * and at the link's globals, such as PortFailed and ComHandle. The lower-level tests call the
 * link's functions directly with a fake timer; the window tests build a TForm1 and let its own
 * timer send the probes. The link's state is global, so the override and any reset must come
 * before the port is opened or the window is built.
 */
#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "footswitch/serial_link_testing.h"
#include "platform/port_resolver.h"
#include "platform/serial_device.h"
#include "store/base_dir.h"
#include "store/settings.h"
#include "support/fake_tick_timer.h"
#include "support/pty_switch.h"
#include "support/report_recorder.h"
#include "support/test_support.h"
#include "ui/main_window.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits without running the event loop, so no tick of a window interferes.
void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits until the switch has seen `count` bytes from the program.
bool waitForSent(const PtySwitch &pty, int count)
{
    // Polls up to 200 times, 5 ms apart, so it gives up after about a second. A count of 0 is met
    // at once, which is why callers that expect silence must sleep as well.
    for (int i = 0; i < 200 && pty.sent().size() < count; ++i)
        sleepMs(5);
    // Measured afresh, so bytes that arrived during the last sleep still count. More bytes than
    // asked for also pass; callers compare the content themselves.
    return pty.sent().size() >= count;
}

// Tells whether the port is free at this moment by opening it through a separate device and giving
// it straight back. A false result while the link is open shows that the link holds the port
// exclusively.
bool canOpen(const QString &path)
{
    std::unique_ptr<SerialDevice> device = createSerialDevice();
    const bool opened = device->open(path);
    device->close();
    return opened;
}

// What an adapter double saw of the link.
struct AdapterLog
{
    // Kept outside the adapter because the factory hands the adapter itself over to the link.
    QByteArray written;
    bool closed = false;
};

// An adapter that opens but refuses its line settings.
class RefusingAdapter final : public SerialDevice
{
public:
    explicit RefusingAdapter(AdapterLog &log) : log_(log) {}
    bool open(const QString &) override { return true; }
    void setReadTimeout(int) override {}
    // Refusing here, after open has succeeded, leads the link into the case where it holds an open
    // device it cannot use and has to close.
    bool applyLineSettings(const SerialLineSettings &) override { return false; }
    SerialReadResult readByte(unsigned char &) override { return SerialReadResult::TimedOut; }
    void purgeTransmit() override {}
    void purgeReceive() override {}
    void write(const QByteArray &bytes) override { log_.written.append(bytes); }
    void close() override { log_.closed = true; }

private:
    AdapterLog &log_;
};

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each data row and cleanup after it, so a row does not inherit the
    // port, flag or override of the row before.
    void init()
    {
        resetProgramState();
        setLinkTimer(&timer_);
        // The fake starts out running, so a stop by the link can be seen: readWithNothingWaiting
        // expects it still true, while unpluggedSwitch loops until it turns false.
        timer_.running = true;
        // An empty map is an override that names no device; the nullopt in cleanup takes the
        // override itself away.
        setComDeviceOverride(QHash<QString, QString>{});
    }
    void cleanup()
    {
        // The port goes first, while the link still has the timer and the device override it was
        // opened with.
        CloseComPort();
        setLinkTimer(nullptr);
        setComDeviceOverride(std::nullopt);
        setSerialDeviceFactory({});
    }

    void probeBytes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("digit");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QByteArray>("expected");
        // 0x37 is '7' and 0x5E is '^', so a text of one byte leaves as five: the digit and four
        // fillers.
        QTest::newRow("nominal: digit 7") << QByteArray("7") << '1' << false << QByteArray("\x37\x5E\x5E\x5E\x5E");
        QTest::newRow("nominal: start-up probe") << QByteArray("5") << '1' << false << QByteArray("5^^^^");
        QTest::newRow("gated: no port chosen") << QByteArray("7") << '0' << false << QByteArray();
        QTest::newRow("gated: port failed") << QByteArray("7") << '1' << true << QByteArray();
    }
    void probeBytes()
    {
        QFETCH(QByteArray, text);
        QFETCH(char, digit);
        QFETCH(bool, failed);
        QFETCH(QByteArray, expected);
        PtySwitch pty;
        QVERIFY(pty.isValid());
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        OpenComPort();
        QCOMPARE(ComHandle.state(), PortHandle::State::Open);
        // The port is opened before either gate is set. The pty could therefore receive bytes in
        // the gated rows too, and silence comes from the gate rather than from a closed port.
        if (digit == '0')
            chooseNoPort();
        setPortFailedForTesting(failed);
        WriteComMessage(text);
        waitForSent(pty, expected.size());
        // Gives surplus bytes time to show up. In the gated rows the expected size is 0 and
        // waitForSent returns at once, so this is their whole wait.
        sleepMs(30);
        QCOMPARE(pty.sent(), expected);
    }

    void receivedBytes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("delivered");
        // Each '^' on the line is delivered as 0. The length 5 is spelled out because a QByteArray
        // built from the bare literal would end at the first NUL and hold just "3".
        QTest::newRow("nominal: probe echo") << QByteArray("3^^^^") << QByteArray("3\0\0\0\0", 5);
        QTest::newRow("nominal: NUL passes as NUL") << QByteArray("\0a", 2) << QByteArray("\0a", 2);
        // 0x5F is the neighbour of '^' and must not be turned into 0. A terminal that strips bytes
        // to seven bits would turn 0x80 into 0, and one that marks parity errors would double
        // 0xFF.
        QTest::newRow("robustness: high bytes as received") << QByteArray("\xff\x80\x5f") << QByteArray("\xff\x80\x5f");
    }
    void receivedBytes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, delivered);
        PtySwitch pty;
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        OpenComPort();
        pty.press();
        pty.fromLine(line);
        // The bytes must be queued before the first read, because a read that finds nothing gives
        // up and returns the previous value instead.
        sleepMs(30);
        QByteArray got;
        for (int i = 0; i < line.size(); ++i)
            got.append(char(ReadComByte()));
        QCOMPARE(got, delivered);
        // BytesRead describes the last read alone: after the five bytes of "3^^^^" it is 1, not 5.
        QCOMPARE(BytesRead, 1u);
    }

    // With nothing waiting a read gives up and hands back what the last read
    // left: the last byte received, or 0 after a '^'.
    void readWithNothingWaiting_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<unsigned char>("repeated");
        QTest::newRow("nominal: after a digit") << QByteArray("8") << (unsigned char)'8';
        // The second read turns '^' into 0, and that 0 is what later reads repeat, not the '8'
        // before it.
        QTest::newRow("nominal: after a filler byte") << QByteArray("8^") << (unsigned char)0;
        QTest::newRow("edge: nothing ever received") << QByteArray() << (unsigned char)0;
    }
    void readWithNothingWaiting()
    {
        QFETCH(QByteArray, line);
        QFETCH(unsigned char, repeated);
        PtySwitch pty;
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        OpenComPort();
        pty.fromLine(line);
        sleepMs(30);
        // Empties the queue, so that the reads below find nothing waiting.
        for (int i = 0; i < line.size(); ++i)
            ReadComByte();
        // Repeating the read shows that giving up leaves the remembered byte alone: after "8" the
        // three calls give '8', '8', '8'.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ReadComByte(), repeated);
            QCOMPARE(BytesRead, 0u);
        }
        // A read that times out is no failure, as a silent switch is normal. The flag stays 0 and
        // the ticks go on, unlike after the read error in unpluggedSwitch.
        QCOMPARE(PortFailed, 0);
        QVERIFY(timer_.running);
    }

    // A port that does not open, or opens but refuses 9600 8N1 without flow
    // control, is reported the same way and leaves the detector idle.
    void openFailures_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("refusingAdapter");
        // COM2 maps to the pty that is already held, COM3 to a path that does not exist, and COM4
        // is absent from the map. In the COM1 row the path does not matter, because the refusing
        // adapter opens anything.
        QTest::newRow("busy: another program holds the port") << "COM2" << "Couldn't open COM2" << false;
        QTest::newRow("missing: no such device") << "COM3" << "Couldn't open COM3" << false;
        QTest::newRow("missing: no device named") << "COM4" << "Couldn't open COM4" << false;
        QTest::newRow("refused: the adapter refuses its line settings") << "COM1" << "Couldn't open COM1" << true;
    }
    void openFailures()
    {
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(bool, refusingAdapter);
        PtySwitch pty;
        setComDeviceOverride(QHash<QString, QString>{{"COM1", "/nonexistent/chordlamp-adapter"},
                                                     {"COM2", pty.devicePath()},
                                                     {"COM3", "/nonexistent/chordlamp-pts"}});
        // Another program holds the pty.
        std::unique_ptr<SerialDevice> other = createSerialDevice();
        // Opened before the factory is replaced, so this is a platform device in the refusing row
        // as well. It keeps the pty until the test ends.
        QVERIFY(other->open(pty.devicePath()));
        AdapterLog adapter;
        if (refusingAdapter)
            setSerialDeviceFactory([&adapter] { return std::make_unique<RefusingAdapter>(adapter); });
        ReportRecorder reports;
        // Counting restarts here, so the check for silence below covers just what the link sends
        // from now on.
        pty.clearSent();
        // The last character of the name is the port digit: "COM2" gives '2'.
        ChooseComPort(port.back().toLatin1());
        QCOMPARE(reports.texts(), QStringList{message});
        // Whatever runs before the window shows the report finds the flag set.
        QVERIFY(reports.reports.first().portFailed);
        QCOMPARE(PortFailed, 1);
        // A failed open leaves the handle Failed but still held, not None. Code that asks held()
        // alone cannot tell whether the port works.
        QCOMPARE(ComHandle.state(), PortHandle::State::Failed);
        QVERIFY(ComHandle.held());
        // A write after the failure must reach neither the busy pty nor the refusing adapter; the
        // short sleep gives a stray byte time to arrive.
        WriteComMessage("3");
        sleepMs(20);
        QCOMPARE(pty.sent(), QByteArray());
        QCOMPARE(adapter.written, QByteArray());
        // The column doubles as the expected value: the adapter is used in that row alone, and
        // having opened, it must be closed again.
        QCOMPARE(adapter.closed, refusingAdapter);
    }

    void secondOpenOfHeldPortFails()
    {
        PtySwitch pty;
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        // Shows that the pty starts out free, so the refusal after OpenComPort comes from the
        // link's own hold.
        QVERIFY(canOpen(pty.devicePath()));
        OpenComPort();
        QVERIFY(!canOpen(pty.devicePath()));
        CloseComPort();
        QCOMPARE(ComHandle.state(), PortHandle::State::None);
        QVERIFY(canOpen(pty.devicePath()));
    }

    // A port item closes the held port and opens it again with empty queues,
    // clearing the flag and starting the timer.
    void choosingPortAgainRecovers()
    {
        PtySwitch pty;
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        OpenComPort();
        // Leaves an unread '9' in the queue. If reopening kept it, the read at the end would
        // return '9' with BytesRead 1 instead of 0 and 0.
        pty.fromLine("9");
        sleepMs(30);
        // Builds by hand the state a read error leaves behind: port still open, flag set, timer
        // stopped.
        setPortFailedForTesting(true);
        timer_.running = false;
        ChooseComPort('1');
        QCOMPARE(PortFailed, 0);
        QVERIFY(timer_.running);
        QCOMPARE(ComHandle.state(), PortHandle::State::Open);
        QCOMPARE(ReadComByte(), (unsigned char)0);
        QCOMPARE(BytesRead, 0u);
    }

    // The device itself ends up at 9600 baud, 8 data bits, no parity, one
    // stop bit and no flow control of any kind, whatever it was set to before.
    void lineSettingsOnTheDevice()
    {
        PtySwitch pty;
        QVERIFY(pty.isValid());
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
        const int fd = ::open(QFile::encodeName(pty.devicePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        termios before{};
        QVERIFY(tcgetattr(fd, &before) == 0);
        cfsetispeed(&before, B2400);
        cfsetospeed(&before, B2400);
        // Each setting is made wrong on purpose, so a link that left one alone would be caught.
        // CSIZE is a field of several bits and is cleared first; on Linux, CS7 added to a leftover
        // CS8 would still read as CS8.
        before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
        before.c_iflag |= IXON | IXOFF;
        QVERIFY(tcsetattr(fd, TCSANOW, &before) == 0);
        ::close(fd);

        // The test's own descriptor is closed by now, so what carries over to the link is the
        // wrong settings and not a second holder of the port.
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        OpenComPort();
        QCOMPARE(ComHandle.state(), PortHandle::State::Open);
        termios got{};
        QVERIFY(pty.lineSettings(got));
        QCOMPARE(cfgetospeed(&got), speed_t(B9600));
        QCOMPARE(cfgetispeed(&got), speed_t(B9600));
        // The character size is compared as a whole field, whereas parity, stop bits and flow
        // control are flags that must be clear.
        QCOMPARE(got.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(got.c_cflag & PARENB, tcflag_t(0));
        QCOMPARE(got.c_cflag & CSTOPB, tcflag_t(0));
        QCOMPARE(got.c_cflag & CRTSCTS, tcflag_t(0));
        QCOMPARE(got.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(0));
    }

    // Pulling the switch out: one message, the timer stopped, no more reads;
    // the port stays held until a port item is chosen.
    void unpluggedSwitch()
    {
        auto pty = std::make_unique<PtySwitch>();
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty->devicePath()}});
        OpenComPort();
        ReportRecorder reports;
        pty->unplug();
        QElapsedTimer clock;
        clock.start();
        int reads = 0;
        // The cap turns a link that never stops its timer into a wrong count instead of an endless
        // loop. The very first read must find the fault, so the expected count is 1.
        while (timer_.running && reads < 1000) {
            ReadComByte();
            ++reads;
        }
        QCOMPARE(reads, 1);
        QCOMPARE(reports.texts(), QStringList{"Reading Error on COM1"});
        QVERIFY(reports.reports.first().portFailed);
        QCOMPARE(PortFailed, 1);
        // PortFailed and the handle's state are separate: a failed read sets the flag and leaves
        // the state Open, while a failed open sets the flag and the state Failed.
        QCOMPARE(ComHandle.state(), PortHandle::State::Open);
        // One more read after the failure must not add a second message.
        ReadComByte();
        QCOMPARE(reports.texts().size(), 1);
    }

    // The window end to end on the offscreen platform, with COM1 on the pty.
    void windowStartsOnComOneWithStartUpProbe()
    {
        TempWorkDir dir;
        // The reset in init ran before the temporary folder existed, so it is repeated with the
        // folder in place.
        resetProgramState();
        PtySwitch pty;
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        // Installed before the window, so that messages from start-up are recorded too.
        MessageRecorder recorder;
        TForm1 window;
        QVERIFY(waitForSent(pty, 5));
        QCOMPARE(pty.sent().left(5), QByteArray("5^^^^"));
        QCOMPARE(PreviousEcho, (unsigned char)'5');
        QCOMPARE(ComHandle.state(), PortHandle::State::Open);
        QVERIFY(recorder.texts().isEmpty());
        // Full ticks send the next probes: 1, 2, ...
        QTRY_VERIFY(pty.sent().size() >= 15);
        // Fifteen bytes are three probes of five. Skipping the first five leaves those of the
        // first two full ticks.
        QCOMPARE(pty.sent().mid(5, 10), QByteArray("1^^^^2^^^^"));
        window.close();
        // Closing the window must release the port as well, or the next open of the device would
        // fail.
        QCOMPARE(ComHandle.state(), PortHandle::State::None);
        QVERIFY(canOpen(pty.devicePath()));
    }

    void windowPullOutAndRecover()
    {
        TempWorkDir dir;
        resetProgramState();
        auto pty = std::make_unique<PtySwitch>();
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty->devicePath()}});
        MessageRecorder recorder;
        TForm1 window;
        // Ten bytes mean the start-up probe and one from a tick, so the link is in full use when
        // the switch is pulled out.
        QTRY_VERIFY(pty->sent().size() >= 10);
        pty->unplug();
        QTRY_VERIFY(!window.Timer1->isActive());
        // Leaves room for further ticks; if the timer were still at work, the error could be
        // reported again.
        QTest::qWait(400);
        QCOMPARE(recorder.texts(), QStringList{"Reading Error on COM1"});
        QCOMPARE(PortFailed, 1);

        PtySwitch replacement;
        // The new device must be in the map before the port item is triggered, because the item
        // opens the port at once.
        setComDeviceOverride(QHash<QString, QString>{{"COM1", replacement.devicePath()}});
        window.Com11->trigger();
        QVERIFY(window.Timer1->isActive());
        QCOMPARE(PortFailed, 0);
        QTRY_VERIFY(replacement.sent().size() >= 10);
        QCOMPARE(recorder.texts().size(), 1);
    }

    // The window shows a failed port's message once the tick or handler
    // that found it has returned: no message box runs inside a tick. When
    // it shows, the port has failed, a failed read has stopped the ticks,
    // and a port item has saved its choice.
    void failureShownAfterTheHandler_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ticking");
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("read: the switch pulled out during a tick") << "tick" << "Reading Error on COM1" << false << QByteArray("1\r\n3\r\n0\r\n");
        QTest::newRow("open: a port item that does not open") << "item" << "Couldn't open COM4" << true << QByteArray("4\r\n3\r\n0\r\n");
        QTest::newRow("open: the saved port at start-up") << "start" << "Couldn't open COM3" << true << QByteArray("3\r\n3\r\n0\r\n");
    }
    void failureShownAfterTheHandler()
    {
        QFETCH(QString, when);
        QFETCH(QString, message);
        QFETCH(bool, ticking);
        QFETCH(QByteArray, settings);
        TempWorkDir dir;
        resetProgramState();
        QVERIFY(writeBytes(dir.filePath("cfg.cfg"), when == "start" ? "3\r\n3\r\n0\r\n" : "1\r\n3\r\n0\r\n"));
        auto pty = std::make_unique<PtySwitch>();
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty->devicePath()}});
        struct Shown
        {
            QString text;
            bool inHandler;
            bool portFailed;
            bool ticking;
            QByteArray settings;
        };
        QList<Shown> shown;
        bool inHandler = false;
        std::unique_ptr<TForm1> window;
        setMessagePresenter([&](MessageKind, const QString &text) {
            // The state is captured at the moment the message shows, since it may change before
            // the test looks. Until the constructor has returned, window is null and the timer
            // counts as not ticking.
            shown.append({text, inHandler, PortFailed == 1, window && window->Timer1->isActive(), readBytes(dir.filePath("cfg.cfg"))});
        });
        // The presenter refers to local variables. Declared after them, this guard runs first on
        // every way out and removes the presenter while they still exist.
        const auto restore = qScopeGuard([] { setMessagePresenter({}); });
        inHandler = true;
        window = std::make_unique<TForm1>();
        inHandler = false;
        if (when == "tick") {
            QVERIFY(waitForSent(*pty, 5));
            pty->unplug();
            inHandler = true;
            // Calling the handler directly puts the failing read between the two flag changes.
            // waitForSent runs no event loop, so a tick of the timer cannot find the unplugged
            // switch earlier.
            window->Timer1Timer(window->Timer1);
            inHandler = false;
        } else if (when == "item") {
            inHandler = true;
            window->COM41->trigger();
            inHandler = false;
        }
        // QTRY_COMPARE runs the event loop, which is what lets the postponed message appear.
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, message);
        QVERIFY(!shown.first().inHandler);
        QVERIFY(shown.first().portFailed);
        QCOMPARE(shown.first().ticking, ticking);
        QCOMPARE(shown.first().settings, settings);
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1);
    }

    void portItemsWriteLineOne_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("held");
        QTest::newRow("nominal: COM1 opens") << "Com11" << QByteArray("1\r\n3\r\n0\r\n") << QStringList() << true;
        QTest::newRow("failure: COM4 does not open, still saved")
            << "COM41" << QByteArray("4\r\n3\r\n0\r\n") << QStringList{"Couldn't open COM4"} << true;
        QTest::newRow("nominal: NO COM SWITCH keeps the port held") << "NOCOMSWITCH1" << QByteArray("0\r\n3\r\n0\r\n") << QStringList() << true;
    }
    void portItemsWriteLineOne()
    {
        QFETCH(QString, item);
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, messages);
        QFETCH(bool, held);
        TempWorkDir dir;
        resetProgramState();
        PtySwitch pty;
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        MessageRecorder recorder;
        TForm1 window;
        QVERIFY(waitForSent(pty, 5));
        recorder.messages.clear();
        // The column holds the action's object name; a name that does not exist gives null, which
        // the next check catches.
        QAction *action = window.findChild<QAction *>(item);
        QVERIFY(action);
        action->trigger();
        QCOMPARE(readBytes(dir.filePath("cfg.cfg")), settings);
        QTRY_COMPARE(recorder.texts(), messages);
        QCOMPARE(ComHandle.held(), held);
        // The port digit in memory must match the first byte of the file.
        QCOMPARE(PortDigit, settings.at(0));
        if (item == "NOCOMSWITCH1") {
            // Choosing no port silences the probes without closing the device. Another open is
            // still refused, and after the bytes so far are cleared nothing new arrives in 350 ms.
            QVERIFY(!canOpen(pty.devicePath()));
            pty.clearSent();
            QTest::qWait(350);
            QCOMPARE(pty.sent(), QByteArray());
        }
    }

private:
    // A member rather than a local, because the link keeps using it from init until cleanup sets
    // the timer to null.
    FakeTickTimer timer_;
};

QTEST_MAIN(TestSerialLink)
#include "tst_serial_link.moc"
