// Time the GUI thread is held by a full tick on the pty foot switch, against
// its floor of two 1 ms read time-outs measured in the same run; and the time
// from an injected Page Down to the pane's scrolled repaint, against a key
// event handed straight to the pane. Run on an X display for XTest:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_tick

#include "app/module_init.h"
#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/key_injection.h"
#include "platform/message_boxes.h"
#include "platform/port_resolver.h"
#include "support/pty_switch.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "bench/bench_stats.h"

#include <QApplication>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    setMessagePresenter([](MessageKind, const QString &text) { std::printf("message: %s\n", qPrintable(text)); });
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    benchTick();
    benchKey();
    return 0;
}
