#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/port_resolver.h"
#include "support/long_song.h"
#include "support/page_down_counter.h"
#include "support/pty_switch.h"
#include "support/test_support.h"
#include "support/x11_keys.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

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

    // Short steps at random moments, each long enough to catch one whole
    // probe: each turns exactly one page, whether the adapter hands the echo
    // back before the tick's end read gives up or 16 ms later.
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
        SwitchDelayTicks = 10;
        QScrollBar *bar = window_->RichEdit1->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        QRandomGenerator random{quint32(firstByteUs)};
        QTest::qWait(300);

        constexpr int Steps = 10;
        for (int i = 0; i < Steps; ++i) {
            const int before = bar->value();
            QTest::qWait(random.bounded(100));
            step(random.bounded(130, 221));
            QTRY_COMPARE_WITH_TIMEOUT(keys_.presses, i + 1, 1'000);
            QTRY_VERIFY(bar->value() > before);
            // Out of the delay again before the next step; no second turn.
            QTest::qWait(1'300);
            QCOMPARE(keys_.presses, i + 1);
        }
        QCOMPARE(keys_.releases, Steps);
        QCOMPARE(keys_.repeats, 0);
        QVERIFY(!pageDownHeldOnDisplay());
        QVERIFY(bar->value() < bar->maximum());
    }

    void heldSwitchKeepsTurningUntilReleased()
    {
        openWindow(PtySwitch::Timing{});
        SwitchDelayTicks = 10;
        pty_->press();
        QTest::qWait(4'000);
        pty_->release();
        QTest::qWait(300);
        const int turns = keys_.presses;
        // Every 1.2 s while held: three or four in four seconds.
        QVERIFY2(turns >= 2 && turns <= 4, qPrintable(QString::number(turns)));
        QTest::qWait(2'500);
        QCOMPARE(keys_.presses, turns);
        QTRY_COMPARE(keys_.releases, turns);
        QCOMPARE(keys_.repeats, 0);
        QVERIFY(!pageDownHeldOnDisplay());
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

    void step(int ms)
    {
        pty_->press();
        QTest::qWait(ms);
        pty_->release();
    }

    std::unique_ptr<TempWorkDir> work_;
    MessageRecorder recorder_;
    PageDownCounter keys_;
    std::unique_ptr<PtySwitch> pty_;
    std::unique_ptr<TForm1> window_;
};

QTEST_MAIN(TestX11FootSwitch)
#include "tst_x11_footswitch.moc"
