#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/port_resolver.h"
#include "platform/serial_device.h"
#include "support/pty_switch.h"
#include "support/test_support.h"
#include "ui/main_window.h"

#include <QAction>
#include <QTimer>
#include <thread>

#include <QRandomGenerator>
#include <QTest>

#include <deque>

namespace {

using Micros = qint64;
constexpr Micros TickPeriod = 100'000;
constexpr Micros FirstEchoDelay = 3'000;
constexpr Micros ByteTime = 1'042;
// A 1 ms read time-out gives up a little after its millisecond.
constexpr Micros ReadGiveUp = 1'200;
constexpr Micros ByteReadCost = 50;

// A 9600-baud loop-back through a USB adapter in virtual time: each byte
// written comes back FirstEchoDelay after its write, ByteTime after the one
// before it, if the contact is closed when it crosses the switch.
struct Line
{
    Micros now = 0;
    QList<QPair<Micros, Micros>> presses; // closed from .first to .second
    std::deque<QPair<Micros, unsigned char>> incoming; // arrival time, byte
    Micros lastOnLine = -1'000'000;
    int reads = 0;
    int failRead = -1; // the number of the read that fails
    struct Probe
    {
        Micros sentAt;
        int tick;
        char digit;
        int echoed;
    };
    QList<Probe> probes;
    int tick = 0;

    bool closedAt(Micros t) const
    {
        for (const auto &press : presses)
            if (t >= press.first && t < press.second)
                return true;
        return false;
    }
};

class ScriptedDevice final : public SerialDevice
{
public:
    explicit ScriptedDevice(Line &line) : line_(line) {}
    bool open(const QString &) override { return true; }
    void setReadTimeout(int) override {}
    void applyLineSettings(const SerialLineSettings &) override {}
    SerialReadResult readByte(unsigned char &byte) override
    {
        if (++line_.reads == line_.failRead)
            return SerialReadResult::Failed;
        if (!line_.incoming.empty() && line_.incoming.front().first <= line_.now + ReadGiveUp - 200) {
            line_.now = std::max(line_.now, line_.incoming.front().first) + ByteReadCost;
            byte = line_.incoming.front().second;
            line_.incoming.pop_front();
            return SerialReadResult::Byte;
        }
        line_.now += ReadGiveUp;
        return SerialReadResult::TimedOut;
    }
    void purgeTransmit() override {}
    void purgeReceive() override
    {
        while (!line_.incoming.empty() && line_.incoming.front().first <= line_.now)
            line_.incoming.pop_front();
    }
    void write(const QByteArray &bytes) override
    {
        Line::Probe probe{line_.now, line_.tick, bytes.at(0), 0};
        for (char c : bytes) {
            const Micros onLine = std::max(line_.now + FirstEchoDelay, line_.lastOnLine + ByteTime);
            line_.lastOnLine = onLine;
            if (line_.closedAt(onLine)) {
                line_.incoming.push_back({onLine, static_cast<unsigned char>(c)});
                ++probe.echoed;
            }
        }
        line_.probes.append(probe);
        line_.now += 20;
    }
    void close() override {}

private:
    Line &line_;
};

class SimTimer final : public TickTimerControl
{
public:
    void stopTicks() override { running = false; }
    void enableTicks() override { running = true; }
    bool running = true;
};

class SimKey final : public PageTurnKey
{
public:
    explicit SimKey(const Line &line) : line_(line) {}
    void pressPageDown() override { turns.append(line_.tick); }
    QList<int> turns;

private:
    const Line &line_;
};

// The detector exactly as first designed, kept to show what the two changes
// mend: a turn writes '0' into both echo bytes and leaves the buffer alone,
// and a full tick after the delay reads what came in while deaf.
void tickAsFirstDesigned(PageTurnKey &key)
{
    if (PortFailed || !ComHandle.held())
        return;
    if (TicksSinceTurn < SwitchDelayTicks) {
        ++TicksSinceTurn;
        return;
    }
    if (!PortFailed && PortDigit != '0')
        CurrentEcho = ReadComByte();
    if (CurrentEcho != PreviousEcho && CurrentEcho != 0 && ComHandle.held()) {
        key.pressPageDown();
        PreviousEcho = CurrentEcho = '0';
        SequenceNumber = 0;
        PurgeComQueues();
        TicksSinceTurn = 0;
    }
    if (++SequenceNumber > 9)
        SequenceNumber = 1;
    if (ComHandle.held() && PortDigit != '0')
        WriteComMessage(QByteArray::number(SequenceNumber));
    if (!PortFailed && PortDigit != '0')
        PreviousEcho = ReadComByte();
}

// Program state, the scripted line and the window's timer and key, run tick
// by tick from the start-up step.
class Simulation
{
public:
    explicit Simulation(bool firstDesign = false) : key(line), firstDesign_(firstDesign)
    {
        resetProgramState();
        setSerialDeviceFactory([this] { return std::make_unique<ScriptedDevice>(line); });
        setComDeviceOverride(QHash<QString, QString>{{"COM1", "scripted"}});
        setLinkTimer(&timer);
    }
    ~Simulation()
    {
        CloseComPort();
        setLinkTimer(nullptr);
        setSerialDeviceFactory({});
        setComDeviceOverride(std::nullopt);
    }
    void startUp()
    {
        line.now = 0;
        StartUpPortOpen();
    }
    // Runs the tick numbered `n`, at n x 100 ms.
    void tick(int n)
    {
        line.tick = n;
        line.now = std::max(line.now, n * TickPeriod);
        if (!timer.running)
            return;
        if (firstDesign_)
            tickAsFirstDesigned(key);
        else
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

    Line line;
    SimTimer timer;
    SimKey key;
    MessageRecorder messages;

private:
    bool firstDesign_;
};

using Presses = QList<QPair<int, int>>; // milliseconds, closed from first to second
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

        const QStringList none;
        const QStringList readError{"Reading Error on COM1"};
        QTest::newRow("nominal: idle line never turns") << Presses{} << Events{} << 200 << QList<int>{} << ProbeChecks{{1, '1'}, {9, '9'}, {10, '1'}} << 50 << none;
        QTest::newRow("nominal: short press turns at the next tick")
            << Presses{{250, 400}} << Events{} << 80 << QList<int>{4} << ProbeChecks{{3, '3'}, {4, '1'}, {5, '-'}, {34, '-'}, {35, '2'}} << 30 << none;
        QTest::newRow("mended: press across two full ticks turns once")
            << Presses{{250, 550}} << Events{} << 80 << QList<int>{4} << ProbeChecks{} << 30 << none;
        QTest::newRow("mended: held switch turns every D + 2 ticks")
            << Presses{{250, 10'000}} << Events{} << 120 << QList<int>{4, 36, 68, 100} << ProbeChecks{} << -1 << none;
        QTest::newRow("mended: same digit as the last turn still turns")
            << Presses{{250, 400}, {3'550, 3'700}} << Events{} << 80 << QList<int>{4, 37} << ProbeChecks{{3, '3'}, {36, '3'}} << -1 << none;
        QTest::newRow("start-up: switch closed and held, first turn at tick 6")
            << Presses{{0, 2'000}} << Events{} << 20 << QList<int>{6} << ProbeChecks{} << -1 << none;
        QTest::newRow("start-up: only the start-up probe echoed")
            << Presses{{0, 50}} << Events{} << 60 << QList<int>{} << ProbeChecks{} << 50 << none;
        QTest::newRow("no com switch: idle, no turn and no probes")
            << Presses{} << Events{{10, "nocom"}} << 100 << QList<int>{} << ProbeChecks{{9, '9'}, {10, '-'}} << 50 << none;
        QTest::newRow("mended: no com switch inside the delay gives no turn")
            << Presses{{250, 400}} << Events{{10, "nocom"}} << 100 << QList<int>{4} << ProbeChecks{{35, '-'}} << 30 << none;
        QTest::newRow("delay: 1 Sec. during a 5 s wait ends it at once")
            << Presses{{250, 400}, {2'250, 2'400}} << Events{{1, "delay5"}, {20, "delay1"}} << 60 << QList<int>{4, 24}
            << ProbeChecks{{19, '-'}, {20, '2'}} << 10 << none;
        QTest::newRow("delay: 5 Sec. after the count stopped at 30")
            << Presses{{250, 400}} << Events{{40, "delay5"}} << 80 << QList<int>{4}
            << ProbeChecks{{39, '6'}, {40, '-'}, {59, '-'}, {60, '7'}} << 50 << none;
        QTest::newRow("delay: echo that came in while deaf is discarded")
            << Presses{{250, 400}, {4'250, 4'400}} << Events{{40, "delay5"}} << 80 << QList<int>{4}
            << ProbeChecks{} << 50 << none;
        QTest::newRow("no port: ticks return at once, count stays at 50")
            << Presses{{250, 2'000}} << Events{{0, "noport"}} << 60 << QList<int>{} << ProbeChecks{{1, '-'}} << 50 << none;
        QTest::newRow("failure: failed start read stops the detector")
            << Presses{{1'250, 1'400}} << Events{{10, "failStart"}} << 40 << QList<int>{} << ProbeChecks{{9, '9'}, {10, '-'}, {11, '-'}} << 50 << readError;
        QTest::newRow("failure: failed end read stops after the probe")
            << Presses{{1'250, 1'400}} << Events{{10, "failEnd"}} << 40 << QList<int>{} << ProbeChecks{{10, '1'}, {11, '-'}} << 50 << readError;
        QTest::newRow("failure: a port item restarts the detector")
            << Presses{{2'250, 2'400}} << Events{{10, "failStart"}, {20, "com1"}} << 60 << QList<int>{24} << ProbeChecks{{20, '2'}} << 30 << readError;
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

        Simulation sim;
        for (const auto &press : presses)
            sim.line.presses.append({press.first * 1'000LL, press.second * 1'000LL});
        auto apply = [&](int n) {
            for (const auto &event : events) {
                if (event.first != n)
                    continue;
                if (event.second == "nocom" || event.second == "noport")
                    PortDigit = '0';
                else if (event.second == "delay1")
                    SwitchDelayTicks = 10;
                else if (event.second == "delay5")
                    SwitchDelayTicks = 50;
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
        QCOMPARE(sim.key.turns, turns);
        for (const auto &check : probes)
            QCOMPARE(sim.probeDigitAt(check.first), check.second);
        if (finalCount >= 0)
            QCOMPARE(TicksSinceTurn, finalCount);
        QCOMPARE(sim.messages.texts(), messages);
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
        SwitchDelayTicks = oldDelay;
        TicksSinceTurn = count;
        window.findChild<QAction *>(item)->trigger();
        window.Timer1Timer(window.Timer1);
        QCOMPARE(TicksSinceTurn, countAfter);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCOMPARE(pty.sent().size(), fullTick ? 5 : 0);
        QCOMPARE(recorder.texts(), QStringList());
        setComDeviceOverride(std::nullopt);
    }

    // Many presses of random length at random moments, spaced beyond the
    // delay. Every press whose probe came back whole turns exactly one page;
    // the others are presses that caught only part of a probe. The detector
    // as first designed is run alongside to show what the changes mend.
    void manyPresses_data()
    {
        QTest::addColumn<bool>("firstDesign");
        QTest::addColumn<int>("shortestMs");
        QTest::addColumn<int>("longestMs");
        QTest::newRow("mended: 100-800 ms") << false << 100 << 800;
        QTest::newRow("mended: 150-300 ms, an ordinary step") << false << 150 << 300;
        QTest::newRow("mended: 300-600 ms") << false << 300 << 600;
        QTest::newRow("first design: 150-300 ms") << true << 150 << 300;
        QTest::newRow("first design: 300-600 ms") << true << 300 << 600;
    }
    void manyPresses()
    {
        QFETCH(bool, firstDesign);
        QFETCH(int, shortestMs);
        QFETCH(int, longestMs);
        constexpr int PressCount = 2'000;
        QRandomGenerator random(20261215);

        Simulation sim(firstDesign);
        Micros at = 2'000'000;
        for (int i = 0; i < PressCount; ++i) {
            const Micros start = at + Micros(random.bounded(100'000));
            const Micros end = start + Micros(random.bounded(shortestMs, longestMs + 1)) * 1'000;
            sim.line.presses.append({start, end});
            at = end + Micros(random.bounded(7'000, 10'000)) * 1'000;
        }
        const int lastTick = int(at / TickPeriod) + 10;
        sim.startUp();
        for (int n = 1; n <= lastTick; ++n)
            sim.tick(n);

        int phantom = 0, ignored = 0, partProbe = 0, partProbeTurned = 0;
        qsizetype next = 0;
        const QList<int> &turns = sim.key.turns;
        for (int i = 0; i < PressCount; ++i) {
            const Micros from = sim.line.presses.at(i).first;
            const Micros to = i + 1 < PressCount ? sim.line.presses.at(i + 1).first : at;
            int turnsOfPress = 0;
            while (next < turns.size() && turns.at(next) * TickPeriod < to) {
                if (turns.at(next) * TickPeriod >= from)
                    ++turnsOfPress;
                else
                    ++phantom;
                ++next;
            }
            // A press that began in the middle of a probe echoes only its
            // tail: the probe that comes back whole after it may be taken by
            // an end read. Those are counted apart.
            int firstEchoed = -1;
            for (const auto &probe : std::as_const(sim.line.probes)) {
                if (probe.echoed > 0 && probe.sentAt >= from - FirstEchoDelay - 5 * ByteTime && probe.sentAt < sim.line.presses.at(i).second) {
                    firstEchoed = probe.echoed;
                    break;
                }
            }
            phantom += std::max(0, turnsOfPress - 1);
            if (firstEchoed == 5 && turnsOfPress == 0)
                ++ignored;
            if (firstEchoed != 5) {
                ++partProbe;
                partProbeTurned += turnsOfPress > 0;
            }
        }
        qInfo("%s: %d presses, %lld turns (%.3f per press), %d phantom turns, %d ignored presses, %d part-probe presses (%d of them turned)",
              firstDesign ? "first design" : "mended", PressCount, qlonglong(turns.size()), double(turns.size()) / PressCount, phantom,
              ignored, partProbe, partProbeTurned);
        if (firstDesign) {
            // The simulation does show both faults of the first design.
            QVERIFY(phantom > 0);
            if (shortestMs < 300)
                QVERIFY(ignored > 0);
            return;
        }
        QCOMPARE(phantom, 0);
        QCOMPARE(ignored, 0);
    }
};

QTEST_MAIN(TestPageTurn)
#include "tst_page_turn.moc"
