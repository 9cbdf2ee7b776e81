// Time the GUI thread is held by a full tick on the pty foot switch, against
// its floor of two 1 ms read time-outs measured in the same run; the time
// from an injected Page Down to the pane's scrolled repaint, against a key
// event handed straight to the pane; presses turned, lost and phantom on a
// scripted line at adapter latencies from 0.3 to 16 ms, with and without a
// bouncing contact, with ticks bunched up after stalls, and page turns a
// minute on faulty lines, the echo judges of the rule as first designed and
// before the noise mend beside today's, on the same tick; and the
// time from the switch closing to the pane's scrolled repaint on the pty,
// beside the floor the probe timing and the echo allow for the same presses. Run on an X display for XTest:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_tick [presses per latency, default 60] [repaint]

#include "app/module_init.h"
#include "footswitch/echo_judge.h"
#include "footswitch/page_turn.h"
#include "footswitch/page_turn_testing.h"
#include "footswitch/serial_link.h"
#include "ui/page_turn_route.h"
#include "platform/message_boxes.h"
#include "platform/port_resolver.h"
#include "support/fake_tick_timer.h"
#include "support/pty_switch.h"
#include "support/scripted_key.h"
#include "support/scripted_line.h"
#include "support/scripted_stage.h"
#include "support/test_support.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "bench_stats.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {


class NoKey final : public PageTurnKey
{
public:
    void pressPageDown() override { ++turns; }
    void pressPageUp() override { ++turns; }
    int turns = 0;
};

// The platform's serial device, noting when each write began and when it had
// been handed over (the end read starts then).
class WriteRecordingDevice final : public SerialDevice
{
public:
    using Clock = std::chrono::steady_clock;
    struct Write
    {
        Clock::time_point began, done;
    };
    WriteRecordingDevice(std::unique_ptr<SerialDevice> device, std::vector<Write> &writes)
        : device_(std::move(device)), writes_(writes)
    {
    }
    // A second open has no device left to use: it fails.
    bool open(const QString &path) override { return device_ && device_->open(path); }
    void setReadTimeout(int milliseconds) override { device_->setReadTimeout(milliseconds); }
    bool applyLineSettings(const SerialLineSettings &settings) override { return device_->applyLineSettings(settings); }
    SerialReadResult readByte(unsigned char &byte) override { return device_->readByte(byte); }
    void purgeTransmit() override { device_->purgeTransmit(); }
    void purgeReceive() override { device_->purgeReceive(); }
    void write(const QByteArray &bytes) override
    {
        const Clock::time_point began = Clock::now();
        device_->write(bytes);
        writes_.push_back({began, Clock::now()});
    }
    void close() override { device_->close(); }
    ModemLine raiseRequestToSend() override { return device_->raiseRequestToSend(); }
    ModemLine readClearToSend() override { return device_->readClearToSend(); }

private:
    std::unique_ptr<SerialDevice> device_;
    std::vector<Write> &writes_;
};

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Full ticks only: the count is kept at the delay, so no tick is a counting tick.
std::vector<double> timeFullTicks(PtySwitch &pty, bool pressed, int count)
{
    NoKey key;
    std::vector<double> samples;
    pressed ? pty.press() : pty.release();
    for (int i = 0; i < count; ++i) {
        setTicksSinceTurnForTesting(SwitchDelayTicks);
        QElapsedTimer clock;
        clock.start();
        PageTurnTick(key);
        samples.push_back(clock.nsecsElapsed() / 1e6);
        pause(20);
    }
    pty.release();
    return samples;
}

std::vector<double> timeEmptyReads(int count)
{
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        ReadComByte();
        samples.push_back(clock.nsecsElapsed() / 1e6);
        pause(2);
    }
    return samples;
}

// Returns the median time a one-byte read with nothing waiting takes to give up.
std::chrono::microseconds benchTick()
{
    PtySwitch pty;
    FakeTickTimer timer;
    setLinkTimer(&timer);
    setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
    OpenComPort();
    if (ComHandle.state() != PortHandle::State::Open) {
        std::printf("could not open the pty\n");
        return std::chrono::microseconds(1'100);
    }
    const Spread read = spreadOf(timeEmptyReads(300));
    const Spread idle = spreadOf(timeFullTicks(pty, false, 400));
    const Spread held = spreadOf(timeFullTicks(pty, true, 400));
    std::printf("one-byte read, nothing waiting: median %.3f ms, p99 %.3f ms\n", read.median, read.p99);
    std::printf("full tick, switch open:   median %.3f ms, p99 %.3f ms (%.2fx the floor of two reads, %.3f ms)\n", idle.median,
                idle.p99, idle.median / (2 * read.median), 2 * read.median);
    std::printf("full tick, switch held:   median %.3f ms, p99 %.3f ms (%.2fx the floor)\n", held.median, held.p99,
                held.median / (2 * read.median));
    CloseComPort();
    setComDeviceOverride(std::nullopt);
    setLinkTimer(nullptr);
    return std::chrono::microseconds(qint64(read.median * 1000));
}

// Milliseconds from `deliver` to the first repaint of the pane's viewport
// after its scroll position changed.
std::vector<double> timeKeyToRepaint(TForm1 &window, const std::function<void()> &deliver, int count)
{
    std::vector<double> samples;
    QScrollBar *bar = window.RichEdit1->verticalScrollBar();
    for (int i = 0; i < count; ++i) {
        bar->setValue(0);
        QCoreApplication::processEvents();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 30)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        bool scrolled = false;
        bool painted = false;
        QElapsedTimer clock;
        auto connection = QObject::connect(bar, &QScrollBar::valueChanged, [&] { scrolled = true; });
        struct PaintWatch : QObject
        {
            bool *scrolled;
            bool *painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && *scrolled)
                    *painted = true;
                return false;
            }
        } watch;
        watch.scrolled = &scrolled;
        watch.painted = &painted;
        window.RichEdit1->viewport()->installEventFilter(&watch);
        clock.start();
        deliver();
        while (!painted && clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (painted)
            samples.push_back(clock.nsecsElapsed() / 1e6);
        window.RichEdit1->viewport()->removeEventFilter(&watch);
        QObject::disconnect(connection);
    }
    return samples;
}

void benchKey()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // No port: the window's start-up must not touch a serial device.
    setComDeviceOverride(QHash<QString, QString>{});
    QFile settings(dir.filePath("cfg.cfg"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("0\r\n3\r\n0\r\n");
    settings.close();
    initializeModule();
    TForm1 window;
    window.Timer1->stop();
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("Verse line %1: la la la, the chords go round and round").arg(i);
    window.RichEdit1->setPlainText(lines.join('\n'));
    window.show();
    window.activateWindow();
    window.RichEdit1->setFocus();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The foot switch's turn as the tick hands it over: through the window's
    // route, which sends it straight to the pane while the window is active.
    auto &route = static_cast<PageTurnRoute &>(window.pageTurns());
    const Spread injected = spreadOf(timeKeyToRepaint(window, [&] { route.pressPageDown(); }, 100));
    const bool xtest = route.lastWentThroughXTest();
    const Spread direct = spreadOf(timeKeyToRepaint(window, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(window.RichEdit1, &press);
        QCoreApplication::sendEvent(window.RichEdit1, &release);
    }, 100));
    std::printf("foot switch's turn (%s) to scrolled repaint: median %.3f ms, p99 %.3f ms\n",
                xtest ? "XTest, window not active" : "sent to the pane, window active", injected.median, injected.p99);
    std::printf("key event handed to the pane to scrolled repaint: median %.3f ms, p99 %.3f ms (turn/direct %.2fx)\n",
                direct.median, direct.p99, direct.median > 0 ? injected.median / direct.median : 0.0);
    window.close();
    setComDeviceOverride(std::nullopt);
    QDir::setCurrent(previous);
}

// The rule as first designed: a turn writes '0' into both echo bytes, a read
// that takes nothing judges the byte the last read left, only the first read
// turns, and echoes that came in while deaf are read.
class FirstDesignJudge final : public EchoJudge
{
public:
    void restart() override { *this = FirstDesignJudge(); }
    void startUpProbeSent(unsigned char) override { previous_ = '5'; }
    QueuesToEmpty beginTick(bool) override { return QueuesToEmpty::None; }
    EchoVerdict startRead(const LineRead &read) override
    {
        current_ = lastByte(read);
        return current_ != previous_ && current_ != 0 ? EchoVerdict::Turn : EchoVerdict::Wait;
    }
    bool emptiesBeforeProbe() const override { return false; }
    void probeSent(unsigned char) override {}
    bool endReadWanted() const override { return true; }
    EchoVerdict endRead(const LineRead &read) override
    {
        previous_ = lastByte(read);
        return EchoVerdict::Wait;
    }
    void pageTurned() override { current_ = previous_ = '0'; }
    bool lineNoisy() const override { return false; }

private:
    // The byte a read hands back: the one it took, else the one the last read left.
    unsigned char lastByte(const LineRead &read)
    {
        if (read.took)
            left_ = read.byte;
        return left_;
    }
    unsigned char current_ = '0';
    unsigned char previous_ = '0';
    unsigned char left_ = 0;
};

// The rule before it listened only for the echo of the probe it had sent:
// any byte a read took turned the page, a first read's when it differed from
// the end read's before it, an end read's when it was not 0; nothing was
// emptied before a probe.
class BeforeNoiseMendJudge final : public EchoJudge
{
public:
    void restart() override { *this = BeforeNoiseMendJudge(); }
    void startUpProbeSent(unsigned char) override { previous_ = '5'; }
    QueuesToEmpty beginTick(bool afterDelay) override
    {
        turned_ = false;
        return afterDelay ? QueuesToEmpty::Receive : QueuesToEmpty::None;
    }
    EchoVerdict startRead(const LineRead &read) override
    {
        current_ = read.took ? read.byte : 0;
        return current_ != previous_ && current_ != 0 ? EchoVerdict::Turn : EchoVerdict::Wait;
    }
    bool emptiesBeforeProbe() const override { return false; }
    void probeSent(unsigned char) override {}
    bool endReadWanted() const override { return true; }
    EchoVerdict endRead(const LineRead &read) override
    {
        previous_ = read.took ? read.byte : 0;
        return !turned_ && previous_ != 0 ? EchoVerdict::Turn : EchoVerdict::Wait;
    }
    void pageTurned() override
    {
        current_ = previous_ = 0;
        turned_ = true;
    }
    bool lineNoisy() const override { return false; }

private:
    unsigned char current_ = '0';
    unsigned char previous_ = '0';
    bool turned_ = false;
};

enum class Rule { FirstDesign, BeforeNoiseMend, Now };

// A fresh judge of the rule; the program's own for Now.
std::unique_ptr<EchoJudge> judgeOf(Rule rule)
{
    switch (rule) {
    case Rule::FirstDesign:
        return std::make_unique<FirstDesignJudge>();
    case Rule::BeforeNoiseMend:
        return std::make_unique<BeforeNoiseMendJudge>();
    case Rule::Now:
        break;
    }
    return makeListeningJudge();
}

// Runs `ticks` ticks of the detector on `stage` with the rule's judge.
void runTicks(ScriptedStage &stage, Rule rule, int delaySeconds, int ticks)
{
    const std::unique_ptr<EchoJudge> judge = judgeOf(rule);
    setEchoJudgeForTesting(judge.get());
    PageTurnStartUp();
    setSwitchDelaySeconds(delaySeconds);
    for (int n = 1; n <= ticks; ++n) {
        stage.line.startTick(n);
        PageTurnTick(stage.key);
    }
    setEchoJudgeForTesting(nullptr);
}

// 2,000 presses of 50 ms to 6 s at random phases on a scripted line, run
// through one rule; the same presses for the same seed.
PressVerdict runScripted(ScriptedLine::Timing timing, Rule rule)
{
    constexpr int Delay = 10;
    ScriptedStage stage(timing, 20261216);
    ScriptedLine &line = stage.line;
    QRandomGenerator random(7);
    const ScriptedLine::Micros end = scriptRandomPresses(line, random, 2'000, 2'000'000);
    runTicks(stage, rule, Delay / 10, ScriptedLine::tickOf(end) + 2 * Delay);
    return judgePresses(line, stage.key.turns, Delay);
}

void benchScripted()
{
    const QList<QPair<const char *, int>> adapters{{"0.3 ms", 300},  {"0.8 ms", 800}, {"1.04 ms", 1'040}, {"1.2 ms", 1'200},
                                                   {"2 ms", 2'000},  {"3 ms", 3'000}, {"9.4 ms", 9'400},  {"16 ms", 16'000}};
    std::printf("\nscripted line, 2,000 presses of 50 ms to 6 s per row, switch delay 1 s; presses with a whole probe turned / lost, "
                "phantom turns, whole probes not answered within two full ticks\n");
    std::printf("| First echo byte | Ticks | Contact | Presses with a whole probe | As first designed: turned / lost / phantom / late | "
                "Before the noise mend: turned / lost / phantom / late | Now: turned / lost / phantom / late |\n|---|---|---|---|---|---|---|\n");
    for (const int variant : {0, 1, 2, 3}) {
        const bool slowTicks = variant == 1;
        const bool bounce = variant == 2;
        const bool catchUp = variant == 3;
        for (const auto &[name, firstByte] : adapters) {
            ScriptedLine::Timing timing;
            timing.firstByte = firstByte;
            timing.garble = true;
            if (slowTicks) {
                timing.jitter = 1'000;
                timing.stall = 20'000;
            }
            if (bounce) {
                timing.bounceMin = 5'000;
                timing.bounceMax = 20'000;
            }
            if (catchUp) {
                timing.catchUpEvery = 3;
                timing.catchUpLate = 99'000;
            }
            const PressVerdict first = runScripted(timing, Rule::FirstDesign);
            const PressVerdict before = runScripted(timing, Rule::BeforeNoiseMend);
            const PressVerdict now = runScripted(timing, Rule::Now);
            std::printf("| %s%s | %s | %s | %d | %d / %d / %d / %d | %d / %d / %d / %d | %d / %d / %d / %d |\n", name,
                        slowTicks ? " + 0-1 ms" : "", slowTicks ? "held up 0-20 ms" : catchUp ? "every third 80-99 ms late, the next soon after" : "on time",
                        bounce ? "bounces 5-20 ms" : "clean",
                        now.wholeProbePresses, first.turned, first.lost, first.phantom, first.unanswered, before.turned, before.lost,
                        before.phantom, before.unanswered, now.turned, now.lost, now.phantom, now.unanswered);
        }
    }
}

// Page turns a minute with no press at all on a faulty line that delivers a
// byte every 10 ms, 30 minutes per rule and line, switch delay 1 s.
void benchFaultyLines()
{
    struct Line
    {
        const char *name;
        int byte;
    };
    const QList<Line> lines{{"constant '5'", '5'}, {"stuck, 0xFF", 0xFF}, {"stuck, 0x00", 0x00}, {"random bytes", -1}};
    constexpr int Minutes = 30;
    std::printf("\nfaulty line, no press, a byte every 10 ms for %d min, switch delay 1 s: page turns a minute\n", Minutes);
    std::printf("| Line | First echo byte | As first designed | Before the noise mend | Now |\n|---|---|---|---|---|\n");
    for (const Line &faulty : lines) {
        for (const int firstByte : {800, 16'000}) {
            double perMinute[3] = {};
            for (const Rule rule : {Rule::FirstDesign, Rule::BeforeNoiseMend, Rule::Now}) {
                ScriptedLine::Timing timing;
                timing.firstByte = firstByte;
                timing.noiseEvery = 10'000;
                timing.noiseByte = faulty.byte;
                ScriptedStage stage(timing, 20261216);
                runTicks(stage, rule, 1, Minutes * 600);
                perMinute[int(rule)] = double(stage.key.turns.size()) / Minutes;
            }
            std::printf("| %s | %.1f ms | %.2f | %.2f | %.2f |\n", faulty.name, firstByte / 1000.0, perMinute[0], perMinute[1], perMinute[2]);
        }
    }
}

// Milliseconds from the switch closing to the pane's scrolled repaint, for
// short presses at random phases on the pty, with the real window, its timer
// and XTest; and the floor for the same presses: the wait for the next probe
// and its echo, plus the wait for the first read that could take that echo
// (that tick's end read when the echo is back before it gives up, else the
// next tick's start read).
void benchPressToRepaint(std::chrono::microseconds firstByte, int presses, std::chrono::microseconds giveUp)
{
    using Clock = std::chrono::steady_clock;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    PtySwitch::Timing timing;
    timing.firstByte = firstByte;
    PtySwitch pty(timing);
    setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
    // The window opens the port once, at start-up: on the platform's own
    // device, which notes when each probe was handed over.
    std::vector<WriteRecordingDevice::Write> writes;
    std::unique_ptr<SerialDevice> platformDevice = createSerialDevice();
    setSerialDeviceFactory([&] { return std::make_unique<WriteRecordingDevice>(std::move(platformDevice), writes); });
    QFile settings(dir.filePath("cfg.cfg"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("1\r\n1\r\n0\r\n");
    settings.close();
    QFile library(dir.filePath("songlist.ini"));
    library.open(QIODevice::WriteOnly);
    library.close();
    resetProgramState();
    TForm1 window;
    QStringList lines;
    for (int i = 0; i < 6000; ++i)
        lines << QStringLiteral("Verse line %1: la la la, the chords go round and round").arg(i);
    window.RichEdit1->setPlainText(lines.join('\n'));
    window.show();
    window.activateWindow();
    window.RichEdit1->setFocus();
    setSwitchDelaySeconds(1);

    // Tick starts, seen before the timer's own handler runs.
    std::vector<Clock::time_point> tickStarts;
    struct TickWatch : QObject
    {
        std::vector<Clock::time_point> *starts;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Timer)
                starts->push_back(Clock::now());
            return false;
        }
    } tickWatch;
    tickWatch.starts = &tickStarts;
    window.Timer1->installEventFilter(&tickWatch);

    bool scrolled = false;
    Clock::time_point paintedAt{};
    QScrollBar *bar = window.RichEdit1->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, [&] { scrolled = true; });
    struct PaintWatch : QObject
    {
        bool *scrolled;
        Clock::time_point *paintedAt;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && *scrolled && *paintedAt == Clock::time_point{})
                *paintedAt = Clock::now();
            return false;
        }
    } paintWatch;
    paintWatch.scrolled = &scrolled;
    paintWatch.paintedAt = &paintedAt;
    window.RichEdit1->viewport()->installEventFilter(&paintWatch);

    auto runFor = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    runFor(800);
    QRandomGenerator random(11);
    std::vector<double> measured, floors, excess;
    int missing = 0, endReads = 0;
    for (int i = 0; i < presses; ++i) {
        if (bar->value() > bar->maximum() / 2) {
            bar->setValue(0);
            runFor(50);
        }
        runFor(random.bounded(100));
        scrolled = false;
        paintedAt = {};
        const Clock::time_point pressedAt = Clock::now();
        pty.press();
        runFor(150);
        pty.release();
        QElapsedTimer wait;
        wait.start();
        while (paintedAt == Clock::time_point{} && wait.elapsed() < 1'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The first digit this press echoed cleanly, and the tick that sent it.
        const std::vector<PtySwitch::Echo> echoes = pty.echoes();
        const PtySwitch::Echo *digit = nullptr;
        for (const PtySwitch::Echo &echo : echoes)
            if (echo.press == i && echo.position % 5 == 0 && !echo.garbled) {
                digit = &echo;
                break;
            }
        if (paintedAt == Clock::time_point{} || !digit) {
            ++missing;
        } else {
            // The first moment a detector that reads as this one does (two
            // one-byte reads a full tick, the second right after the probe,
            // each giving up after `giveUp`) could take the echo: that end
            // read when the echo is back before it gives up, else the start
            // read of the first tick that begins after the echo came back.
            // Only the probe schedule and the echo decide it, never the turn.
            const auto written = std::upper_bound(writes.begin(), writes.end(), digit->sent,
                                                  [](Clock::time_point t, const WriteRecordingDevice::Write &write) { return t < write.began; });
            const Clock::time_point endReadFrom = written == writes.begin() ? digit->sent : (written - 1)->done;
            Clock::time_point taken = digit->back;
            if (digit->back > endReadFrom + giveUp) {
                const auto next = std::upper_bound(tickStarts.begin(), tickStarts.end(), digit->back);
                taken = next == tickStarts.end() ? digit->back : *next;
            } else {
                ++endReads;
            }
            const double floor = std::chrono::duration<double, std::milli>(taken - pressedAt).count();
            const double got = std::chrono::duration<double, std::milli>(paintedAt - pressedAt).count();
            if (got - floor > 50)
                std::fprintf(stderr, "press %d: echo back %.2f ms after its probe was handed over, repaint %.1f ms above the floor\n", i,
                             std::chrono::duration<double, std::milli>(digit->back - endReadFrom).count(), got - floor);
            measured.push_back(got);
            floors.push_back(floor);
            excess.push_back(got - floor);
        }
        runFor(1'250);
    }
    const Spread got = spreadOf(measured), floor = spreadOf(floors), over = spreadOf(excess);
    std::printf("switch closed to scrolled repaint, first echo byte %.1f ms (%s, %zu presses, %d echoes back before the end read "
                "of the probe's own tick gave up, %d without a turn): median %.1f ms, p99 %.1f ms; floor median %.1f ms, p99 %.1f ms; above the "
                "floor per press: median %.1f ms, p99 %.1f ms\n",
                firstByte.count() / 1000.0, static_cast<PageTurnRoute &>(window.pageTurns()).lastWentThroughXTest() ? "XTest, window not active" : "sent to the pane, window active", measured.size(), endReads,
                missing, got.median, got.p99, floor.median, floor.p99, over.median, over.p99);
    window.close();
    CloseComPort();
    setSerialDeviceFactory({});
    setComDeviceOverride(std::nullopt);
    QDir::setCurrent(previous);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const int presses = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    setMessagePresenter([](MessageKind, const QString &text) { std::printf("message: %s\n", qPrintable(text)); });
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    // The detector's own reports of a faulty line would drown the tables.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (!text.startsWith(QLatin1String("Foot switch on ")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
        (void)type;
    });
    const std::chrono::microseconds giveUp = benchTick();
    std::printf("an end read gives up %.3f ms after it starts\n", giveUp.count() / 1000.0);
    // "repaint" as the second argument measures switch to repaint alone.
    if (argc <= 2 || std::strcmp(argv[2], "repaint") != 0) {
        benchKey();
        benchScripted();
        benchFaultyLines();
    }
    benchPressToRepaint(std::chrono::microseconds(500), presses, giveUp);
    benchPressToRepaint(std::chrono::microseconds(16'000), presses, giveUp);
    return 0;
}
