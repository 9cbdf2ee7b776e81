#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/port_resolver.h"
#include "support/long_song.h"
#include "support/page_down_counter.h"
#include "support/press_rules.h"
#include "support/pty_switch.h"
#include "support/switch_delay.h"
#include "support/switch_step.h"
#include "support/test_support.h"
#include "support/x11_keys.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

// Notes the tick count each time a first Page Down press reaches the pane.
class TurnTicks : public QObject
{
public:
    TurnTicks(const int &ticks, QList<int> &turnTicks) : ticks_(ticks), turnTicks_(turnTicks) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_PageDown && !key->isAutoRepeat())
                turnTicks_.append(ticks_);
        }
        return false;
    }

private:
    const int &ticks_;
    QList<int> &turnTicks_;
};

QString toText(const QList<int> &values)
{
    QStringList texts;
    for (int value : values)
        texts << QString::number(value);
    return texts.join(QLatin1Char(' '));
}

} // namespace

// The real window on the X display, COM1 on the pty foot switch, page turns
// injected with XTest. Turns are counted over windows of time; no single
// tick's timing is relied on.
class TestX11FootSwitch : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The window reads cfg.cfg and songlist.ini from the current folder:
        // an empty one of its own, whatever lies where the test was started.
        work_ = std::make_unique<TempWorkDir>();
        QVERIFY(work_->isValid());
        resetProgramState();
        keys_.clear();
    }
    void cleanup()
    {
        window_.reset();
        pty_.reset();
        work_.reset();
        setComDeviceOverride(std::nullopt);
    }

    // Short steps (130 to 220 ms) at random moments, each held until one
    // whole probe has come back: each turns exactly one page, whether the
    // adapter hands the echo back before the tick's end read gives up or
    // 16 ms later.
    void eachShortPressTurnsOnePage_data()
    {
        QTest::addColumn<int>("firstByteUs");
        QTest::addColumn<int>("jitterUs");
        QTest::newRow("fast echo: 0.3 to 1.2 ms") << 300 << 900;
        QTest::newRow("USB latency timer: 16 ms") << 16'000 << 0;
    }
    void eachShortPressTurnsOnePage()
    {
        QFETCH(int, firstByteUs);
        QFETCH(int, jitterUs);
        PtySwitch::Timing timing;
        timing.firstByte = std::chrono::microseconds(firstByteUs);
        timing.jitter = std::chrono::microseconds(jitterUs);
        openWindow(timing);
        setSwitchDelaySeconds(1);
        QScrollBar *bar = window_->RichEdit1->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        QRandomGenerator random{quint32(firstByteUs)};
        QTest::qWait(300);

        constexpr int Steps = 10;
        for (int i = 0; i < Steps; ++i) {
            const int before = bar->value();
            QTest::qWait(random.bounded(100));
            QVERIFY(stepOnSwitch(*pty_, random.bounded(130, 221)));
            QTRY_COMPARE_WITH_TIMEOUT(keys_.presses, i + 1, 1'000);
            QTRY_VERIFY(bar->value() > before);
            // Out of the delay again before the next step; no second turn.
            QVERIFY(waitOutSwitchDelay(window_->Timer1, 3));
            QCOMPARE(keys_.presses, i + 1);
        }
        QCOMPARE(keys_.releases, Steps);
        QCOMPARE(keys_.repeats, 0);
        QVERIFY(!pageDownHeldOnDisplay());
        QVERIFY(bar->value() < bar->maximum());
    }

    // Held down, the switch turns a page every switch delay plus one or two
    // ticks (D + 1 with an adapter that echoes within the end read's wait or
    // a tick held up until the echo is back, else D + 2), counted in ticks of
    // the window's own timer; released, it turns no more. A stall of the
    // window's thread bunches two ticks up (the late one, then the next on
    // time): the probe of the first may then go unanswered and the turn comes
    // one tick later, D + 3, as it would on stage.
    void heldSwitchKeepsTurningUntilReleased()
    {
        openWindow(PtySwitch::Timing{});
        setSwitchDelaySeconds(1);
        // The tick during which each Page Down arrived: the handler runs first
        // on each timeout, this count right after it.
        int ticks = 0;
        QList<int> turnTicks;
        // When each tick ran, in ms: tickTimes[n - 1] for tick n.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> tickTimes;
        connect(window_->Timer1, &QTimer::timeout, this, [&] {
            ++ticks;
            tickTimes.append(clock.elapsed());
        });
        // Two ticks of (from, to] less than half a period apart: a stall.
        const auto bunched = [&](int from, int to) {
            for (int n = std::max(from, 1) + 1; n <= to && n <= tickTimes.size(); ++n)
                if (tickTimes.at(n - 1) - tickTimes.at(n - 2) < 50)
                    return true;
            return false;
        };
        TurnTicks watch(ticks, turnTicks);
        window_->RichEdit1->installEventFilter(&watch);
        QTest::qWait(300);
        const int pressedAt = ticks;
        pty_->press();
        QTest::qWait(4'000);
        pty_->release();
        const int releasedAt = ticks;
        QTest::qWait(300);
        const int turns = keys_.presses;
        const QString seen = QStringLiteral("pressed at tick %1, released at %2, turns at %3")
                                 .arg(pressedAt).arg(releasedAt).arg(toText(turnTicks));
        QVERIFY2(turns >= 3 && turnTicks.size() == turns, qPrintable(seen));
        // The first within two ticks of the first probe's echo.
        QVERIFY2(turnTicks.first() - pressedAt <= 3, qPrintable(seen));
        for (qsizetype i = 1; i < turnTicks.size(); ++i) {
            const int gap = turnTicks.at(i) - turnTicks.at(i - 1);
            QVERIFY2(heldGapAllowed(gap, SwitchDelayTicks)
                         || (gap == SwitchDelayTicks + 3 && bunched(turnTicks.at(i - 1) - 1, turnTicks.at(i) + 1)),
                     qPrintable(seen));
        }
        // None left out before the release.
        QVERIFY2(releasedAt - turnTicks.last() <= SwitchDelayTicks + 2, qPrintable(seen));
        QTest::qWait(2'500);
        QCOMPARE(keys_.presses, turns);
        QTRY_COMPARE(keys_.releases, turns);
        QCOMPARE(keys_.repeats, 0);
        QVERIFY(!pageDownHeldOnDisplay());
        window_->RichEdit1->removeEventFilter(&watch);
    }

private:
    void openWindow(PtySwitch::Timing timing)
    {
        pty_ = std::make_unique<PtySwitch>(timing);
        QVERIFY(pty_->isValid());
        setComDeviceOverride(QHash<QString, QString>{{"COM1", pty_->devicePath()}});
        window_ = std::make_unique<TForm1>();
        window_->RichEdit1->setPlainText(longSong(600, QStringLiteral("\n")));
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        window_->RichEdit1->setFocus();
        QTRY_VERIFY(window_->RichEdit1->hasFocus());
        window_->RichEdit1->installEventFilter(&keys_);
        QCOMPARE(recorder_.texts(), QStringList());
    }

    std::unique_ptr<TempWorkDir> work_;
    MessageRecorder recorder_;
    PageDownCounter keys_;
    std::unique_ptr<PtySwitch> pty_;
    std::unique_ptr<TForm1> window_;
};

QTEST_MAIN(TestX11FootSwitch)
#include "tst_x11_footswitch.moc"
