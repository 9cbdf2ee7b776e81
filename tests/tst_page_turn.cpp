#include "footswitch/page_turn.h"
#include "footswitch/page_turn_testing.h"
#include "footswitch/serial_link.h"
#include "platform/port_resolver.h"
#include "platform/serial_device.h"
#include "support/fake_tick_timer.h"
#include "support/long_song.h"
#include "support/page_down_counter.h"
#include "support/pty_switch.h"
#include "support/scripted_key.h"
#include "support/scripted_line.h"
#include "support/scripted_stage.h"
#include "support/switch_delay.h"
#include "support/switch_step.h"
#include "support/test_support.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QAction>
#include <QTimer>
#include <thread>

#include <QRandomGenerator>
#include <QTest>

#include <cstdio>
#include <deque>
#include <optional>

namespace {

using Micros = ScriptedLine::Micros;

// Program state, the scripted line and the window's timer and key, run tick
// by tick from the start-up step.
class Simulation : public ScriptedStage
{
public:
    explicit Simulation(ScriptedLine::Timing timing, quint32 seed = 1) : ScriptedStage(timing, seed) {}
    // The start-up step, `at` after the timer was armed: a slow start-up
    // sends the start-up probe just before the first tick.
    void startUp(Micros at = 0)
    {
        line.now = at;
        PageTurnStartUp();
    }
    // Runs the tick numbered `n`, at n x 100 ms.
    void tick(int n)
    {
        line.startTick(n);
        if (timer.running)
            PageTurnTick(key);
    }
    // The digit of the probe sent in tick `n`, or '-'.
    char probeDigitAt(int n) const
    {
        for (const auto &probe : line.probes)
            if (probe.tick == n)
                return probe.digit;
        return '-';
    }
};

// Keeps the foot switch's reports logged while it lives; lets every other
// message through.
class WarningCounter
{
public:
    WarningCounter()
    {
        current = this;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            // The detector's reports are counted, not printed: a test that
            // runs hundreds of faulty lines would reach QtTest's cap on warnings.
            if (type == QtWarningMsg && current && text.startsWith(QLatin1String("Foot switch on "))) {
                current->texts << text;
                return;
            }
            if (current && current->previous_)
                current->previous_(type, context, text);
            else if (type != QtWarningMsg)
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        });
    }
    ~WarningCounter()
    {
        qInstallMessageHandler(previous_);
        current = nullptr;
    }
    // How many warnings contain `part`.
    int count(const QString &part) const
    {
        return int(std::count_if(texts.begin(), texts.end(), [&](const QString &text) { return text.contains(part); }));
    }
    QStringList texts;

private:
    static inline WarningCounter *current = nullptr;
    QtMessageHandler previous_ = nullptr;
};

using Presses = QList<QPair<double, double>>; // milliseconds, closed from first to second
using Events = QList<QPair<int, QString>>; // before tick n
using ProbeChecks = QList<QPair<int, char>>; // tick, digit of its probe or '-'

} // namespace

class TestPageTurn : public QObject
{
    Q_OBJECT

private slots:
    void pressScripts_data()
    {
        QTest::addColumn<Presses>("presses");
        QTest::addColumn<Events>("events");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<ProbeChecks>("probes");
        QTest::addColumn<int>("finalCount");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("firstByteUs");
        QTest::addColumn<int>("stallUs");

        const QStringList none;
        const QStringList readError{"Reading Error on COM1"};
        // An adapter that hands the echo over 3 ms after the write: later than
        // a tick's end read gives up.
        QTest::newRow("nominal: idle line never turns") << Presses{} << Events{} << 200 << QList<int>{} << ProbeChecks{{1, '1'}, {9, '9'}, {10, '1'}} << 50 << none << 3'000 << 0;
        QTest::newRow("nominal: short press turns at the next tick")
            << Presses{{250, 400}} << Events{} << 80 << QList<int>{4} << ProbeChecks{{3, '3'}, {4, '1'}, {5, '-'}, {34, '-'}, {35, '2'}} << 30 << none << 3'000 << 0;
        QTest::newRow("nominal: press across two full ticks turns once")
            << Presses{{250, 550}} << Events{} << 80 << QList<int>{4} << ProbeChecks{} << 30 << none << 3'000 << 0;
        QTest::newRow("nominal: held switch turns every D + 2 ticks")
            << Presses{{250, 10'000}} << Events{} << 120 << QList<int>{4, 36, 68, 100} << ProbeChecks{} << -1 << none << 3'000 << 0;
        QTest::newRow("nominal: same digit as the last turn still turns")
            << Presses{{250, 400}, {3'550, 3'700}} << Events{} << 80 << QList<int>{4, 37} << ProbeChecks{{3, '3'}, {36, '3'}} << -1 << none << 3'000 << 0;
        // The start-up echo is not listened for; the first tick empties the
        // queue before its probe, whose echo tick 2's start read takes.
        QTest::newRow("start-up: switch closed and held, first turn at tick 2")
            << Presses{{0, 2'000}} << Events{} << 20 << QList<int>{2} << ProbeChecks{} << -1 << none << 3'000 << 0;
        QTest::newRow("start-up: only the start-up probe echoed")
            << Presses{{0, 50}} << Events{} << 60 << QList<int>{} << ProbeChecks{} << 50 << none << 3'000 << 0;
        QTest::newRow("no com switch: idle, no turn and no probes")
            << Presses{} << Events{{10, "nocom"}} << 100 << QList<int>{} << ProbeChecks{{9, '9'}, {10, '-'}} << 50 << none << 3'000 << 0;
        QTest::newRow("no com switch: chosen inside the delay gives no turn")
            << Presses{{250, 400}} << Events{{10, "nocom"}} << 100 << QList<int>{4} << ProbeChecks{{35, '-'}} << 30 << none << 3'000 << 0;
        QTest::newRow("delay: 1 Sec. during a 5 s wait ends it at once")
            << Presses{{250, 400}, {2'250, 2'400}} << Events{{1, "delay5"}, {20, "delay1"}} << 60 << QList<int>{4, 24}
            << ProbeChecks{{19, '-'}, {20, '2'}} << 10 << none << 3'000 << 0;
        QTest::newRow("delay: 5 Sec. after the count stopped at 30")
            << Presses{{250, 400}} << Events{{40, "delay5"}} << 80 << QList<int>{4}
            << ProbeChecks{{39, '6'}, {40, '-'}, {59, '-'}, {60, '7'}} << 50 << none << 3'000 << 0;
        // The turn tick's own probe 1 comes back and waits through a 5 s delay.
        QTest::newRow("delay: echo that came in while deaf is discarded")
            << Presses{{250, 450}} << Events{{10, "delay5"}} << 80 << QList<int>{4}
            << ProbeChecks{{4, '1'}, {55, '2'}} << 50 << none << 3'000 << 0;
        QTest::newRow("no port: ticks return at once, count stays at 50")
            << Presses{{250, 2'000}} << Events{{0, "noport"}} << 60 << QList<int>{} << ProbeChecks{{1, '-'}} << 50 << none << 3'000 << 0;
        QTest::newRow("failure: failed start read stops the detector")
            << Presses{{1'250, 1'400}} << Events{{10, "failStart"}} << 40 << QList<int>{} << ProbeChecks{{9, '9'}, {10, '-'}, {11, '-'}} << 50 << readError << 3'000 << 0;
        QTest::newRow("failure: failed end read stops after the probe")
            << Presses{{1'250, 1'400}} << Events{{10, "failEnd"}} << 40 << QList<int>{} << ProbeChecks{{10, '1'}, {11, '-'}} << 50 << readError << 3'000 << 0;
        QTest::newRow("failure: a port item restarts the detector")
            << Presses{{2'250, 2'400}} << Events{{10, "failStart"}, {20, "com1"}} << 60 << QList<int>{24} << ProbeChecks{{20, '2'}} << 30 << readError << 3'000 << 0;
        // Choosing the port again starts the judge afresh: the echo of a probe
        // sent before the choice, back after it, turns nothing.
        QTest::newRow("port chosen again: an echo of a probe sent before it turns nothing")
            << Presses{{250, 330}} << Events{{4, "com1"}} << 40 << QList<int>{} << ProbeChecks{{3, '3'}, {4, '4'}} << -1 << none << 16'000 << 0;
        QTest::newRow("port chosen again: the next press turns as ever")
            << Presses{{250, 330}, {1'250, 1'330}} << Events{{4, "com1"}} << 40 << QList<int>{14} << ProbeChecks{} << -1 << none << 16'000 << 0;
        // An adapter that hands the first byte over 0.8 ms after the write:
        // the tick's own end read takes it.
        QTest::newRow("fast echo: short press turns at its own tick")
            << Presses{{250, 400}} << Events{} << 80 << QList<int>{3} << ProbeChecks{{3, '3'}, {4, '-'}, {33, '-'}, {34, '1'}} << 30 << none << 800 << 0;
        QTest::newRow("fast echo: press across two full ticks turns once")
            << Presses{{250, 550}} << Events{} << 80 << QList<int>{3} << ProbeChecks{} << 30 << none << 800 << 0;
        QTest::newRow("fast echo: held switch turns every D + 1 ticks")
            << Presses{{250, 10'000}} << Events{} << 120 << QList<int>{3, 34, 65, 96} << ProbeChecks{} << -1 << none << 800 << 0;
        QTest::newRow("fast echo: no com switch inside the delay gives no turn")
            << Presses{{250, 550}} << Events{{10, "nocom"}} << 100 << QList<int>{3} << ProbeChecks{{34, '-'}} << 30 << none << 800 << 0;
        // The press begins during the second byte of tick 3's probe, catches
        // tick 4's whole and ends before tick 5's: the tail of tick 3's echo is
        // emptied out before tick 4's probe, whose echo tick 4's end read takes.
        QTest::newRow("part probe: a probe's tail never delays the next echo")
            << Presses{{302.5, 450}} << Events{} << 80 << QList<int>{4} << ProbeChecks{{4, '4'}} << 30 << none << 800 << 0;
        QTest::newRow("part probe: the same press with a slow echo")
            << Presses{{304.5, 450}} << Events{} << 80 << QList<int>{5} << ProbeChecks{{4, '4'}} << 30 << none << 3'000 << 0;
        // A tick held up 20 ms between its probe and its end read: a 16 ms
        // adapter's echo is back before that read.
        QTest::newRow("slow tick: end read of a held-up tick takes the echo")
            << Presses{{250, 400}} << Events{} << 80 << QList<int>{3} << ProbeChecks{{3, '3'}, {34, '1'}} << 30 << none << 16'000 << 20'000;
        QTest::newRow("slow tick: held switch turns every D + 1 ticks")
            << Presses{{250, 10'000}} << Events{} << 120 << QList<int>{3, 34, 65, 96} << ProbeChecks{} << -1 << none << 16'000 << 20'000;
    }
    void pressScripts()
    {
        QFETCH(Presses, presses);
        QFETCH(Events, events);
        QFETCH(int, ticks);
        QFETCH(QList<int>, turns);
        QFETCH(ProbeChecks, probes);
        QFETCH(int, finalCount);
        QFETCH(QStringList, messages);
        QFETCH(int, firstByteUs);
        QFETCH(int, stallUs);

        ScriptedLine::Timing timing;
        timing.firstByte = firstByteUs;
        timing.stall = timing.stallMin = stallUs;
        Simulation sim(timing);
        for (const auto &press : presses)
            sim.line.presses.append({Micros(press.first * 1'000), Micros(press.second * 1'000)});
        auto apply = [&](int n) {
            for (const auto &event : events) {
                if (event.first != n)
                    continue;
                if (event.second == "nocom" || event.second == "noport")
                    chooseNoPort();
                else if (event.second == "delay1")
                    setSwitchDelaySeconds(1);
                else if (event.second == "delay5")
                    setSwitchDelaySeconds(5);
                else if (event.second == "failStart")
                    sim.line.failRead = sim.line.reads + 1;
                else if (event.second == "failEnd")
                    sim.line.failRead = sim.line.reads + 2;
                else if (event.second == "com1")
                    ChooseComPort('1');
            }
        };
        apply(0);
        sim.startUp();
        for (int n = 1; n <= ticks; ++n) {
            apply(n);
            sim.tick(n);
        }
        QCOMPARE(sim.key.ticks(), turns);
        for (const auto &check : probes)
            QCOMPARE(sim.probeDigitAt(check.first), check.second);
        if (finalCount >= 0)
            QCOMPARE(TicksSinceTurn, finalCount);
        QCOMPARE(sim.reports.texts(), messages);
    }

    // Ticks that bunch up after a stall: tick 10 starts 99 ms late and tick
    // 11 follows 1 ms after it, so tick 11's probe goes out before tick 10's
    // echo is back and their echoes come back one behind the other. A press
    // that catches just those two probes turns the page at tick 12, whose
    // first read takes tick 10's echo and reads past it to tick 11's. An
    // adapter that answers within the millisecond turns at tick 10 itself.
    void bunchedTicks_data()
    {
        QTest::addColumn<int>("firstByteUs");
        QTest::addColumn<int>("turn");
        QTest::newRow("nominal: 0.8 ms echo, the late tick's own end read") << 800 << 10;
        QTest::newRow("catch-up: 3 ms echo, the next tick's end read") << 3'000 << 11;
        QTest::newRow("catch-up: 9.4 ms echo") << 9'400 << 12;
        QTest::newRow("catch-up: 16 ms echo") << 16'000 << 12;
    }
    void bunchedTicks()
    {
        QFETCH(int, firstByteUs);
        QFETCH(int, turn);
        ScriptedLine::Timing timing;
        timing.firstByte = firstByteUs;
        timing.catchUpEvery = 10;
        timing.catchUpLateMin = timing.catchUpLate = 99'000;
        Simulation sim(timing);
        // From just before tick 10 until both echoes are back.
        sim.line.presses.append({1'090'000, 1'100'000 + firstByteUs + 15'000});
        sim.startUp();
        setSwitchDelaySeconds(1);
        for (int n = 1; n <= 25; ++n)
            sim.tick(n);
        QCOMPARE(sim.line.lateTicks, 2);
        QCOMPARE(sim.key.ticks(), QList<int>{turn});
    }

    // The back switch joins RTS to CTS: CTS on at a full tick turns one page
    // back and starts the switch delay, for both switches; held, it turns
    // one more page a delay. A contact that flickers as it makes turns one
    // page; CTS on from the moment the port opens (a wiring fault) turns
    // none. A port without modem lines leaves the forward switch as it is
    // and says once that the back switch is unavailable.
    void backSwitch_data()
    {
        QTest::addColumn<Presses>("back");
        QTest::addColumn<Presses>("forward");
        QTest::addColumn<int>("flickerUs");
        QTest::addColumn<bool>("modemLines");
        QTest::addColumn<QList<int>>("backTurns");
        QTest::addColumn<QList<int>>("forwardTurns");
        QTest::newRow("nominal: a short press turns one page back")
            << Presses{{250, 400}} << Presses{} << 0 << true << QList<int>{3} << QList<int>{};
        QTest::newRow("nominal: held, one page, then one a delay")
            << Presses{{250, 3'500}} << Presses{} << 0 << true << QList<int>{3, 14, 25} << QList<int>{};
        QTest::newRow("bounce: a contact flickering on as a tick reads it turns one page")
            << Presses{{295, 700}} << Presses{} << 1'000 << true << QList<int>{3} << QList<int>{};
        QTest::newRow("bounce: flickering off as a tick reads it turns one page a tick later")
            << Presses{{290, 700}} << Presses{} << 1'000 << true << QList<int>{4} << QList<int>{};
        QTest::newRow("bounce: two short presses, each flickering, two pages")
            << Presses{{295, 700}, {2'295, 2'500}} << Presses{} << 1'000 << true << QList<int>{3, 23} << QList<int>{};
        QTest::newRow("robustness: CTS on from the start turns nothing")
            << Presses{{0, 5'000}} << Presses{} << 0 << true << QList<int>{} << QList<int>{};
        QTest::newRow("delay: a back press inside the forward switch's delay turns nothing")
            << Presses{{600, 900}} << Presses{{250, 400}} << 0 << true << QList<int>{} << QList<int>{4};
        QTest::newRow("delay: a forward press inside the back switch's delay turns nothing")
            << Presses{{250, 400}} << Presses{{550, 800}} << 0 << true << QList<int>{3} << QList<int>{};
        QTest::newRow("no modem lines: the forward switch as ever, no back switch")
            << Presses{{250, 400}} << Presses{{250, 400}} << 0 << false << QList<int>{} << QList<int>{4};
    }
    void backSwitch()
    {
        QFETCH(Presses, back);
        QFETCH(Presses, forward);
        QFETCH(int, flickerUs);
        QFETCH(bool, modemLines);
        QFETCH(QList<int>, backTurns);
        QFETCH(QList<int>, forwardTurns);
        ScriptedLine::Timing timing;
        timing.ctsFlicker = flickerUs;
        timing.ctsBounce = 20'000;
        timing.modemLines = modemLines;
        WarningCounter warnings;
        Simulation sim(timing);
        for (const auto &press : back)
            sim.line.backPresses.append({Micros(press.first * 1'000), Micros(press.second * 1'000)});
        for (const auto &press : forward)
            sim.line.presses.append({Micros(press.first * 1'000), Micros(press.second * 1'000)});
        sim.startUp();
        setSwitchDelaySeconds(1);
        for (int n = 1; n <= 60; ++n)
            sim.tick(n);
        QCOMPARE(sim.key.backTicks, backTurns);
        QCOMPARE(sim.key.ticks(), forwardTurns);
        QCOMPARE(warnings.count("no back switch"), modemLines ? 0 : 1);
        QCOMPARE(sim.reports.texts(), QStringList());
    }

    // The delay items change the delay, not the count: the very next tick
    // is counted or full by the new delay.
    void delayItemAppliesToCountInProgress_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("oldDelay");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fullTick");
        QTest::addColumn<int>("countAfter");
        QTest::newRow("nominal: 1 Sec. during a 5 s wait ends it") << "N1Sec1" << 50 << 25 << true << 25;
        QTest::newRow("nominal: 5 Sec. after the count stopped at 30") << "N5Sec1" << 30 << 30 << false << 31;
        QTest::newRow("edge: 2 Sec. with the count just at 20") << "N2Sec1" << 40 << 20 << true << 20;
    }
    void delayItemAppliesToCountInProgress()
    {
        QFETCH(QString, item);
        QFETCH(int, oldDelay);
        QFETCH(int, count);
        QFETCH(bool, fullTick);
        QFETCH(int, countAfter);
        TempWorkDir dir;
        resetProgramState();
        PtySwitch pty;
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        MessageRecorder recorder;
        TForm1 window;
        window.Timer1->stop();
        for (int i = 0; i < 200 && pty.sent().size() < 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pty.clearSent();
        setSwitchDelaySeconds(oldDelay / 10);
        setTicksSinceTurnForTesting(count);
        window.findChild<QAction *>(item)->trigger();
        window.Timer1Timer(window.Timer1);
        QCOMPARE(TicksSinceTurn, countAfter);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCOMPARE(pty.sent().size(), fullTick ? 5 : 0);
        QCOMPARE(recorder.texts(), QStringList());
        setComDeviceOverride(std::nullopt);
    }

    // The real window and its timer on the pty: a faulty line for 8 s turns
    // no page and is logged once, and once it is quiet again (logged too),
    // each press on a bouncing contact turns exactly one page.
    void faultyLineOnPty_data()
    {
        QTest::addColumn<int>("lineByte"); // -1: random bytes
        QTest::addColumn<int>("firstByteUs");
        QTest::newRow("stuck: 0xFF every 10 ms, 0.5 ms echo") << 0xFF << 500;
        QTest::newRow("constant: '5' every 10 ms, 16 ms echo") << int('5') << 16'000;
        QTest::newRow("random: bytes every 10 ms, 0.5 ms echo") << -1 << 500;
    }
    void faultyLineOnPty()
    {
        QFETCH(int, lineByte);
        QFETCH(int, firstByteUs);
        TempWorkDir dir;
        QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "1\r\n1\r\n0\r\n"));
        resetProgramState();
        PtySwitch::Timing timing;
        timing.firstByte = std::chrono::microseconds(firstByteUs);
        timing.bounceMin = std::chrono::microseconds(5'000);
        timing.bounceMax = std::chrono::microseconds(20'000);
        PtySwitch pty(timing);
        QVERIFY(pty.isValid());
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
        MessageRecorder recorder;
        WarningCounter warnings;
        TForm1 window;
        window.RichEdit1->setPlainText(longSong(600, QStringLiteral("\n")));
        window.show();
        window.RichEdit1->setFocus();
        PageDownCounter keys;
        window.RichEdit1->installEventFilter(&keys);
        QTest::qWait(300);

        pty.setNoise(lineByte, std::chrono::milliseconds(10));
        QTest::qWait(8'000);
        pty.setNoise(0, std::chrono::microseconds(0));
        QVERIFY(pty.noiseBytes() > 600);
        // Random bytes may make one by chance: one in many minutes.
        QVERIFY2(keys.presses <= (lineByte < 0 ? 1 : 0), qPrintable(QString::number(keys.presses)));
        const int noiseTurns = keys.presses;
        QTRY_COMPARE_WITH_TIMEOUT(warnings.count("quiet again"), 1, 5'000);
        QCOMPARE(warnings.count("never sent"), 1);
        // A turn made by chance is out of its delay before the first press.
        QVERIFY(waitOutSwitchDelay(window.Timer1, 2));

        for (int i = 1; i <= 3; ++i) {
            QVERIFY(stepOnSwitch(pty, 200));
            QTRY_COMPARE_WITH_TIMEOUT(keys.presses, noiseTurns + i, 1'000);
            QVERIFY(waitOutSwitchDelay(window.Timer1, 3));
            QCOMPARE(keys.presses, noiseTurns + i);
        }
        QCOMPARE(recorder.texts(), QStringList());
        QCOMPARE(warnings.count("never sent"), 1);
        // A pty has no modem lines: the forward switch works as ever, and the
        // back switch is said to be unavailable once.
        QCOMPARE(warnings.count("no back switch"), 1);
        window.close();
        CloseComPort();
        setComDeviceOverride(std::nullopt);
    }

    // Presses of 50 ms to 6 s at random phases, after pauses of 0.3 to 4 s
    // (many fall inside the delay after a turn), with a byte garbled where
    // the contact opens or closes during it. Every press during which a whole
    // probe came back turns exactly one page, within two full ticks of that
    // echo, whichever read takes it; a held switch turns every D + 1 or D + 2
    // ticks; nothing turns without a fresh echo.
    void randomPresses_data()
    {
        QTest::addColumn<int>("firstByteUs");
        QTest::addColumn<int>("jitterUs");
        QTest::addColumn<int>("stallUs"); // -1: ticks bunched up after stalls
        QTest::addColumn<int>("heldGap"); // D + this between held turns; 0: either
        QTest::addColumn<int>("bounceUs"); // the longest chatter at a make or break
        const QList<QPair<const char *, int>> adapters{
            {"USB adapter, 0.3 ms", 300},     {"USB adapter, 0.8 ms", 800},
            {"one byte time, 1.04 ms", 1'040}, {"USB adapter, 1.2 ms", 1'200},
            {"USB adapter, 2 ms", 2'000},      {"USB adapter, 3 ms", 3'000},
            {"UART receive time-out, 9.4 ms", 9'400}, {"USB latency timer, 16 ms", 16'000},
        };
        for (const auto &[name, firstByte] : adapters) {
            QTest::addRow("steady: %s", name) << firstByte << 0 << 0 << (firstByte < 1'100 ? 1 : 2) << 0;
            QTest::addRow("jitter and slow ticks: %s", name) << firstByte << 1'000 << 20'000 << 0 << 0;
            QTest::addRow("bounce 5-20 ms: %s", name) << firstByte << 0 << 0 << (firstByte < 1'100 ? 1 : 2) << 20'000;
            QTest::addRow("bounce, jitter and slow ticks: %s", name) << firstByte << 1'000 << 20'000 << 0 << 20'000;
            QTest::addRow("catch-up ticks: %s", name) << firstByte << 0 << -1 << 0 << 0;
        }
    }
    void randomPresses()
    {
        QFETCH(int, firstByteUs);
        QFETCH(int, jitterUs);
        QFETCH(int, stallUs);
        QFETCH(int, heldGap);
        QFETCH(int, bounceUs);
        constexpr int PressCount = 2'000;
        constexpr int Delay = 10;

        ScriptedLine::Timing timing;
        timing.firstByte = firstByteUs;
        timing.jitter = jitterUs;
        // -1: every third tick starts 80 to 99 ms late, the next on time.
        timing.stall = std::max(stallUs, 0);
        timing.catchUpEvery = stallUs < 0 ? 3 : 0;
        timing.catchUpLate = 99'000;
        timing.garble = true;
        timing.bounceMin = bounceUs > 0 ? 5'000 : 0;
        timing.bounceMax = bounceUs;
        Simulation sim(timing, 20261216 + quint32(firstByteUs));
        QRandomGenerator random(quint32(firstByteUs) * 7 + quint32(std::max(stallUs, 0)));
        const Micros end = scriptRandomPresses(sim.line, random, PressCount, 2'000'000);
        sim.startUp();
        setSwitchDelaySeconds(Delay / 10);
        const int lastTick = ScriptedLine::tickOf(end) + 2 * Delay;
        for (int n = 1; n <= lastTick; ++n)
            sim.tick(n);

        const PressVerdict verdict = judgePresses(sim.line, sim.key.turns, Delay);
        qInfo("%d presses, %d with a whole probe: %d turned, %d lost; %d turns, %d phantom, %d unanswered probes; held gaps D+1: %d, "
              "D+2: %d, D+3: %d, other: %d; %d presses inside a delay, %d of them turned",
              verdict.presses, verdict.wholeProbePresses, verdict.turned, verdict.lost, verdict.turns, verdict.phantom,
              verdict.unanswered, verdict.heldGapsOfDPlus1, verdict.heldGapsOfDPlus2, verdict.heldGapsOfDPlus3, verdict.badHeldGaps,
              verdict.insideDelay,
              verdict.insideDelayTurned);
        QCOMPARE(verdict.presses, PressCount);
        QCOMPARE(verdict.lost, 0);
        QCOMPARE(verdict.unanswered, 0);
        QCOMPARE(verdict.phantom, 0);
        QCOMPARE(verdict.badHeldGaps, 0);
        // Only a stall puts a held switch's turn off by a tick.
        if (stallUs >= 0)
            QCOMPARE(verdict.heldGapsOfDPlus3, 0);
        QCOMPARE(verdict.insideDelayTurned, 0);
        // The script reaches every kind of press it is meant to.
        QVERIFY(verdict.wholeProbePresses > PressCount / 2);
        QVERIFY(verdict.insideDelay > 0);
        QVERIFY(verdict.heldGapsOfDPlus1 + verdict.heldGapsOfDPlus2 > 0);
        if (heldGap == 1)
            QCOMPARE(verdict.heldGapsOfDPlus2, 0);
        if (heldGap == 2)
            QCOMPARE(verdict.heldGapsOfDPlus1, 0);
    }

    // A faulty line delivers bytes nobody sent while the switch rests: a
    // constant byte of every value, a stuck line, random bytes, each every
    // 10 ms. None of it is the echo of a probe: no constant byte turns a
    // page, random bytes at most one a minute by chance. The noise is logged
    // once, and so is the quiet after it; presses after it turn one page each.
    void faultyLine_data()
    {
        QTest::addColumn<QList<int>>("lineBytes"); // -1: random bytes
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("firstByteUs");
        QTest::addColumn<int>("maxTurns");
        QTest::addColumn<int>("fromMs"); // when the line turns faulty
        QList<int> everyValue;
        for (int value = 0; value < 256; ++value)
            everyValue << value;
        for (const auto &[name, firstByte] : {std::pair{"fast echo", 800}, std::pair{"16 ms echo", 16'000}}) {
            QTest::addRow("constant: every byte value, 1 min each, %s", name) << everyValue << 1 << firstByte << 0 << 0;
            // The first byte of a line that turns faulty lands where an echo
            // could: in a tick that listens for that very digit, for some digit.
            for (const int from : {5'003, 5'047, 5'091})
                QTest::addRow("onset: every byte value from %d ms, %s", from, name) << everyValue << 1 << firstByte << 0 << from;
            QTest::addRow("stuck: 0xFF for 20 min, %s", name) << QList<int>{0xFF} << 20 << firstByte << 0 << 0;
            QTest::addRow("caret where a digit belongs: '^' for 20 min, %s", name) << QList<int>{'^'} << 20 << firstByte << 0 << 0;
            QTest::addRow("random: bytes for 30 min, %s", name) << QList<int>{-1} << 30 << firstByte << 30 << 0;
        }
    }
    void faultyLine()
    {
        QFETCH(QList<int>, lineBytes);
        QFETCH(int, minutes);
        QFETCH(int, firstByteUs);
        QFETCH(int, maxTurns);
        QFETCH(int, fromMs);
        constexpr int Delay = 10;
        constexpr int PressesAfter = 10;
        const Micros noiseEnds = Micros(fromMs) * 1'000 + Micros(minutes) * 60'000'000 + 150'000;
        for (const int value : lineBytes) {
            ScriptedLine::Timing timing;
            timing.firstByte = firstByteUs;
            timing.noiseEvery = 10'000;
            timing.noiseByte = value;
            timing.noiseFrom = Micros(fromMs) * 1'000;
            timing.noiseTo = noiseEnds;
            Simulation sim(timing, 7 + quint32(value + 1));
            // Presses of 200 ms every 2 s from half a second after the noise.
            for (int i = 0; i < PressesAfter; ++i) {
                const Micros at = noiseEnds + 500'000 + i * 2'000'000;
                sim.line.presses.append({at, at + 200'000});
            }
            std::optional<WarningCounter> counting(std::in_place);
            const WarningCounter &warnings = *counting;
            sim.startUp();
            setSwitchDelaySeconds(Delay / 10);
            const int lastTick = ScriptedLine::tickOf(sim.line.presses.last().opened) + 2 * Delay;
            for (int n = 1; n <= lastTick; ++n)
                sim.tick(n);

            const PressVerdict verdict = judgePresses(sim.line, sim.key.turns, Delay);
            const QString what = value < 0 ? QStringLiteral("random bytes") : QStringLiteral("byte 0x%1").arg(value, 2, 16, QLatin1Char('0'));
            const QStringList logged = warnings.texts;
            counting.reset();
            if (value < 0)
                qInfo("%s, %d min: %d noise bytes, %d turns on noise", qPrintable(what), minutes, sim.line.noiseBytes, verdict.noiseTurns);
            QVERIFY2(verdict.noiseTurns <= maxTurns, qPrintable(what + QStringLiteral(": %1 turns").arg(verdict.noiseTurns)));
            QVERIFY2(verdict.phantom == verdict.noiseTurns, qPrintable(what));
            QVERIFY2(verdict.wholeProbePresses == PressesAfter && verdict.turned == PressesAfter
                         && verdict.turns == PressesAfter + verdict.noiseTurns && verdict.unanswered == 0,
                     qPrintable(what + QStringLiteral(": %1 of %2 presses after the noise turned, %3 turns")
                                           .arg(verdict.turned).arg(PressesAfter).arg(verdict.turns)));
            // Bytes a probe could have put on the line ('^', read as 0, and
            // 0 itself) make no noise; every other line is reported once.
            const bool reported = value != 0 && value != '^';
            auto count = [&](const char *part) { return int(logged.filter(QLatin1String(part)).size()); };
            QVERIFY2(count("never sent") == (reported ? 1 : 0), qPrintable(what + ": " + logged.join(" | ")));
            QVERIFY2(count("quiet again") == (reported ? 1 : 0), qPrintable(what + ": " + logged.join(" | ")));
        }
    }

    // However long start-up takes, the start-up probe's echo turns no page:
    // the foot resting on the pedal at launch and lifted as the echo comes
    // back turns nothing; kept down, it turns one page, on the echo of the
    // first tick's probe, within two ticks of it.
    void slowStartUp_data()
    {
        QTest::addColumn<int>("firstByteUs");
        QTest::addColumn<bool>("kept");
        for (const int firstByte : {300, 3'000, 9'400, 16'000}) {
            QTest::addRow("lifted: %.1f ms echo", firstByte / 1000.0) << firstByte << false;
            QTest::addRow("kept down: %.1f ms echo", firstByte / 1000.0) << firstByte << true;
        }
    }
    void slowStartUp()
    {
        QFETCH(int, firstByteUs);
        QFETCH(bool, kept);
        constexpr int Delay = 10;
        // Start-up takes 0 to 99 ms: the start-up probe goes out that long
        // after the timer was armed, so the first tick comes 100 to 1 ms later.
        for (Micros startUp = 0; startUp < 100'000; startUp += 1'000) {
            ScriptedLine::Timing timing;
            timing.firstByte = firstByteUs;
            timing.garble = true;
            Simulation sim(timing);
            // Lifted as the last byte of the start-up echo crosses the switch.
            const Micros lifted = startUp + 20 + firstByteUs - ScriptedLine::ByteTime + 5 * ScriptedLine::ByteTime;
            sim.line.presses.append({0, kept ? 1'000'000 : lifted});
            sim.startUp(startUp);
            setSwitchDelaySeconds(Delay / 10);
            for (int n = 1; n <= 12; ++n)
                sim.tick(n);
            const QString at = QStringLiteral("start-up took %1 ms").arg(startUp / 1000);
            if (!kept) {
                QVERIFY2(sim.key.turns.isEmpty(), qPrintable(at));
                continue;
            }
            QVERIFY2(sim.key.turns.size() == 1 && sim.key.turns.first().trigger, qPrintable(at));
            const ScriptedTurn &turn = sim.key.turns.first();
            const ScriptedLine::Probe &probe = sim.line.probes.at(turn.trigger->probe);
            QVERIFY2(probe.tick >= 1, qPrintable(at));
            QVERIFY2(turn.tick <= ScriptedLine::tickOf(probe.bytes[0].arrival) + 2, qPrintable(at));
        }
    }
};

QTEST_MAIN(TestPageTurn)
#include "tst_page_turn.moc"
