// Time the GUI thread is held by a full tick on the pty foot switch, against
// its floor of two 1 ms read time-outs measured in the same run; the time
// from an injected Page Down to the pane's scrolled repaint, against a key
// event handed straight to the pane; presses turned, lost and phantom on a
// scripted line at adapter latencies from 0.3 to 16 ms, the detector's rule
// as first designed beside today's; and the time from the switch closing to
// the pane's scrolled repaint on the pty, beside the floor the probe timing
// allows for the same presses. Run on an X display for XTest:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_tick [presses per latency, default 60]

#include "app/module_init.h"
#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/key_injection.h"
#include "platform/message_boxes.h"
#include "platform/port_resolver.h"
#include "support/pty_switch.h"
#include "support/scripted_line.h"
#include "support/test_support.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "bench/bench_stats.h"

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
#include <thread>
#include <vector>

namespace {


class NoKey final : public PageTurnKey
{
public:
    void pressPageDown() override { ++turns; }
    int turns = 0;
};

class NoTimer final : public TickTimerControl
{
public:
    void stopTicks() override {}
    void enableTicks() override {}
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
        TicksSinceTurn = SwitchDelayTicks;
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

void benchTick()
{
    PtySwitch pty;
    NoTimer timer;
    setLinkTimer(&timer);
    setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
    OpenComPort();
    if (ComHandle.state() != PortHandle::State::Open) {
        std::printf("could not open the pty\n");
        return;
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

    const Spread injected = spreadOf(timeKeyToRepaint(window, [] { injectPageDownKey(); }, 100));
    const bool xtest = lastPageDownWentThroughXTest();
    const Spread direct = spreadOf(timeKeyToRepaint(window, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(window.RichEdit1, &press);
        QCoreApplication::sendEvent(window.RichEdit1, &release);
    }, 100));
    std::printf("injected key (%s) to scrolled repaint: median %.3f ms, p99 %.3f ms\n", xtest ? "XTest" : "focus widget",
                injected.median, injected.p99);
    std::printf("key event handed to the pane to scrolled repaint: median %.3f ms, p99 %.3f ms (injected/direct %.2fx)\n",
                direct.median, direct.p99, direct.median > 0 ? injected.median / direct.median : 0.0);
    window.close();
    setComDeviceOverride(std::nullopt);
    QDir::setCurrent(previous);
}

// The detector's tick as first designed: a turn writes '0' into both echo
// bytes, a read that takes nothing judges the byte the last read left, only
// the start read can turn, and echoes that came in while deaf are read.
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

class ScriptedKey final : public PageTurnKey
{
public:
    explicit ScriptedKey(const ScriptedLine &line) : line_(line) {}
    void pressPageDown() override { turns.append({line_.tick, line_.now, line_.lastRead}); }
    QList<ScriptedTurn> turns;

private:
    const ScriptedLine &line_;
};

// 2,000 presses of 50 ms to 6 s at random phases on a scripted line, run
// through one rule; the same presses for the same seed.
PressVerdict runScripted(ScriptedLine::Timing timing, bool firstDesign)
{
    constexpr int Delay = 10;
    ScriptedLine line(timing, 20261216);
    NoTimer timer;
    ScriptedKey key(line);
    resetProgramState();
    setSerialDeviceFactory([&line] { return std::make_unique<ScriptedDevice>(line); });
    setComDeviceOverride(QHash<QString, QString>{{"COM1", "scripted"}});
    setLinkTimer(&timer);
    QRandomGenerator random(7);
    const ScriptedLine::Micros end = scriptRandomPresses(line, random, 2'000, 2'000'000);
    PageTurnStartUp();
    SwitchDelayTicks = Delay;
    const int lastTick = ScriptedLine::tickOf(end) + 2 * Delay;
    for (int n = 1; n <= lastTick; ++n) {
        line.startTick(n);
        firstDesign ? tickAsFirstDesigned(key) : PageTurnTick(key);
    }
    CloseComPort();
    setLinkTimer(nullptr);
    setSerialDeviceFactory({});
    setComDeviceOverride(std::nullopt);
    return judgePresses(line, key.turns, Delay);
}

void benchScripted()
{
    const QList<QPair<const char *, int>> adapters{{"0.3 ms", 300},  {"0.8 ms", 800}, {"1.04 ms", 1'040}, {"1.2 ms", 1'200},
                                                   {"2 ms", 2'000},  {"3 ms", 3'000}, {"9.4 ms", 9'400},  {"16 ms", 16'000}};
    std::printf("\nscripted line, 2,000 presses of 50 ms to 6 s per row, switch delay 1 s; presses with a whole probe turned / lost, "
                "phantom turns, whole probes not answered within two full ticks\n");
    std::printf("| First echo byte | Ticks | Presses with a whole probe | As first designed: turned / lost / phantom / late | "
                "Now: turned / lost / phantom / late |\n|---|---|---|---|---|\n");
    for (const bool slowTicks : {false, true}) {
        for (const auto &[name, firstByte] : adapters) {
            ScriptedLine::Timing timing;
            timing.firstByte = firstByte;
            timing.garble = true;
            if (slowTicks) {
                timing.jitter = 1'000;
                timing.stall = 20'000;
            }
            const PressVerdict first = runScripted(timing, true);
            const PressVerdict now = runScripted(timing, false);
            std::printf("| %s%s | %s | %d | %d / %d / %d / %d | %d / %d / %d / %d |\n", name, slowTicks ? " + 0-1 ms" : "",
                        slowTicks ? "held up 0-20 ms" : "on time", now.wholeProbePresses, first.turned, first.lost, first.phantom,
                        first.unanswered, now.turned, now.lost, now.phantom, now.unanswered);
        }
    }
}

// Milliseconds from the switch closing to the pane's scrolled repaint, for
// short presses at random phases on the pty, with the real window, its timer
// and XTest; and the floor for the same presses: the wait for the next probe,
// plus the wait for the read that takes its echo (that tick's end read when
// the echo is back before it gives up, else the next tick 100 ms after).
void benchPressToRepaint(std::chrono::microseconds firstByte, int presses)
{
    using Clock = std::chrono::steady_clock;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    PtySwitch::Timing timing;
    timing.firstByte = firstByte;
    PtySwitch pty(timing);
    setComDeviceOverride(QHash<QString, QString>{{"COM1", pty.devicePath()}});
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
    SwitchDelayTicks = 10;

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
            // The tick that sent the probe; its end read took the echo when
            // the page turned before the next tick began.
            const auto tick = std::upper_bound(tickStarts.begin(), tickStarts.end(), digit->sent);
            const Clock::time_point tickStart = tick == tickStarts.begin() ? digit->sent : *(tick - 1);
            const bool byEndRead = tick == tickStarts.end() || paintedAt < *tick;
            endReads += byEndRead;
            const Clock::time_point taken = byEndRead ? digit->back : tickStart + std::chrono::milliseconds(100);
            const double floor = std::chrono::duration<double, std::milli>(taken - pressedAt).count();
            const double got = std::chrono::duration<double, std::milli>(paintedAt - pressedAt).count();
            measured.push_back(got);
            floors.push_back(floor);
            excess.push_back(got - floor);
        }
        runFor(1'250);
    }
    const Spread got = spreadOf(measured), floor = spreadOf(floors), over = spreadOf(excess);
    std::printf("switch closed to scrolled repaint, first echo byte %.1f ms (%s, %zu presses, %d taken by the end read of the "
                "probe's own tick, %d without a turn): median %.1f ms, p99 %.1f ms; floor median %.1f ms, p99 %.1f ms; above the "
                "floor per press: median %.1f ms, p99 %.1f ms\n",
                firstByte.count() / 1000.0, lastPageDownWentThroughXTest() ? "XTest" : "focus widget", measured.size(), endReads,
                missing, got.median, got.p99, floor.median, floor.p99, over.median, over.p99);
    window.close();
    CloseComPort();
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
    benchTick();
    benchKey();
    benchScripted();
    benchPressToRepaint(std::chrono::microseconds(500), presses);
    benchPressToRepaint(std::chrono::microseconds(16'000), presses);
    return 0;
}
