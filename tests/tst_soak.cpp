// A four-hour gig at test speed: the window's tick handler, the serial link
// on a pty and the pty foot switch, with presses every 20 to 60 s and the
// switch pulled out and chosen again twice. Ticks run back to back; the gap
// after a tick waits for the line only while the contact is closed or
// changes, to keep the one thing a 100 ms period guarantees: the echo of a
// probe is back before the next tick.

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/port_resolver.h"
#include "support/pty_switch.h"
#include "support/test_support.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMap>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int GigTicks = 144'000; // four hours of 100 ms ticks
constexpr qint64 TickMicros = 100'000;
// Longest time from the end of a tick to the last echo byte of its probe:
// the first byte 3 ms after the write, four more 1.04 ms apart, and margin.
constexpr qint64 EchoWindowMicros = 10'000;
constexpr int ShortestPressMs = 100;
constexpr int LongestPressMs = 800;

// Counts the Page Down presses that reach the pane.
class KeyCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_PageDown)
            ++presses;
        return false;
    }
};

// Names of the files changed in a folder, from inotify.
class FolderWatch
{
public:
    explicit FolderWatch(const QString &path)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, QFile::encodeName(path).constData(),
                              IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE);
    }
    ~FolderWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isValid() const { return fd_ >= 0; }
    // The names touched since the last call; "." for the folder itself.
    QStringList changed()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                const QString name = event->len ? QFile::decodeName(event->name) : QStringLiteral(".");
                if (!names.contains(name))
                    names << name;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_ = -1;
};

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

QMap<QString, QByteArray> folderContents(const QString &path)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        contents.insert(name, readBytes(dir.filePath(name)));
    return contents;
}

struct Event
{
    enum Kind { Press, Release, Unplug, Choose };
    qint64 at; // virtual time in microseconds
    Kind kind;
    char digit = 0; // the port item chosen
    int press = -1; // the press a Press or Release belongs to
    int tick() const { return int(at / TickMicros); }
    qint64 offset() const { return at % TickMicros; }
};

struct PressRecord
{
    int startTick = 0;
    QByteArray echoed; // the bytes the switch echoed while closed
    // Set when an echo came back while a tick was still running: a tick held
    // up for 3 ms (a loaded machine) lets its end read take the echo's digit.
    bool echoDuringTick = false;
    bool wholeFirstProbe() const
    {
        return echoed.size() >= 5 && echoed.at(0) >= '1' && echoed.at(0) <= '9' && echoed.mid(1, 4) == "^^^^";
    }
};

// The presses and the two outages of a gig, in virtual time. No press falls
// within five seconds of the switch being out.
QList<Event> gigScript(quint32 seed, int &pressCount)
{
    struct Outage
    {
        qint64 unplug, choose;
        char digit;
    };
    const QList<Outage> outages{{4'800'050'000LL, 4'860'050'000LL, '2'}, {9'600'050'000LL, 9'660'050'000LL, '1'}};
    QRandomGenerator random(seed);
    QList<Event> events;
    for (const Outage &outage : outages) {
        events.append({outage.unplug, Event::Unplug});
        events.append({outage.choose, Event::Choose, outage.digit});
    }
    pressCount = 0;
    qint64 at = 0;
    const qint64 end = (GigTicks - 50) * TickMicros;
    while (true) {
        at += qint64(random.bounded(20'000'000, 60'000'001));
        const qint64 release = at + qint64(random.bounded(ShortestPressMs, LongestPressMs + 1)) * 1'000;
        if (release >= end)
            break;
        const bool nearOutage = std::any_of(outages.begin(), outages.end(), [&](const Outage &outage) {
            return release > outage.unplug - 5'000'000 && at < outage.choose + 5'000'000;
        });
        if (nearOutage)
            continue;
        events.append({at, Event::Press, 0, pressCount});
        events.append({release, Event::Release, 0, pressCount});
        ++pressCount;
    }
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    return events;
}

// The gig runs for minutes in one test function: QtTest's watchdog would
// stop it after five.
[[maybe_unused]] const bool watchdogWidened = qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");

QString longSong()
{
    QStringList lines;
    for (int i = 1; i <= 3'000; ++i)
        lines << QStringLiteral("Verse line %1: la la la, the chords go round and round").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void fourHourGig();
};

void TestSoak::fourHourGig()
{
    constexpr quint32 Seed = 20261216;
    int pressCount = 0;
    const QList<Event> events = gigScript(Seed, pressCount);

    TempWorkDir dir;
    QVERIFY(dir.isValid());
    const QByteArray songPath = QFile::encodeName(dir.filePath("song.txt"));
    QVERIFY(writeBytes(dir.filePath("song.txt"), longSong().toLatin1()));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), songPath + "\r\n"));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "1\r\n3\r\n0\r\n"));
    const QMap<QString, QByteArray> before = folderContents(dir.path());
    FolderWatch watch(dir.path());
    QVERIFY(watch.isValid());

    resetProgramState();
    MessageRecorder recorder;
    auto pty = std::make_unique<PtySwitch>();
    QVERIFY(pty->isValid());
    setComDeviceOverride(QHash<QString, QString>{{"COM1", pty->devicePath()}});
    const long rssBeforeWindow = residentKiB();

    auto window = std::make_unique<TForm1>();
    // The soak calls the tick handler itself; the timer's state says whether
    // ticks would come. No event loop runs during the gig, so it never fires.
    window->Timer1->stop();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->RichEdit1->setFocus();
    QTRY_VERIFY(window->RichEdit1->hasFocus());
    QVERIFY(window->RichEdit1->toPlainText().startsWith("Verse line 1:"));
    window->Timer1->start();
    KeyCounter keys;
    window->RichEdit1->installEventFilter(&keys);
    QCOMPARE(SwitchDelayTicks, 30);
    QCOMPARE(recorder.texts(), QStringList());
    QCOMPARE(watch.changed(), QStringList());

    auto waitForQuietLine = [&] {
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(2);
        while (!pty->lineQuiet()) {
            if (Clock::now() > limit)
                return false;
            std::this_thread::sleep_for(microseconds(100));
        }
        return true;
    };

    QList<PressRecord> presses(pressCount);
    QList<int> turnTicks;
    QStringList writesDuringTicks;
    QList<QStringList> writesByItems;
    QList<QByteArray> settingsAfterItems;
    int fullTicks = 0, countingTicks = 0, stoppedTicks = 0, stuckLines = 0;
    int echoMark = 0;
    bool contactClosed = false;
    int currentPress = -1;
    long rssAfterFirstMinute = 0;
    qsizetype next = 0;
    QElapsedTimer clock;
    clock.start();

    for (int n = 1; n <= GigTicks; ++n) {
        const int echoesBefore = pty->echoedCount();
        if (window->Timer1->isActive()) {
            const bool full = !PortFailed && ComHandle.held() && TicksSinceTurn >= SwitchDelayTicks;
            ++(full ? fullTicks : countingTicks);
            window->Timer1Timer(window->Timer1);
        } else {
            ++stoppedTicks;
        }
        const Clock::time_point tickEnd = Clock::now();
        if (contactClosed && pty->echoedCount() > echoesBefore)
            presses[currentPress].echoDuringTick = true;
        QCoreApplication::sendPostedEvents();
        while (turnTicks.size() < keys.presses)
            turnTicks.append(n);
        const QStringList written = watch.changed();
        if (!written.isEmpty())
            writesDuringTicks << QStringLiteral("tick %1: %2").arg(n).arg(written.join(' '));

        if (n % 1'000 == 0)
            pty->clearSent();
        if (n == 600)
            rssAfterFirstMinute = residentKiB();
        if (n % 36'000 == 0)
            qInfo("soak: hour %d done after %.1f s, %lld turns, resident memory %ld KiB", n / 36'000, clock.elapsed() / 1000.0,
                  qlonglong(turnTicks.size()), residentKiB());

        // The gap after tick n: idle gaps cost nothing, gaps with the contact
        // closed or changing run in real time around the probe's echo.
        if ((next >= events.size() || events.at(next).tick() != n) && !contactClosed) {
            pty->discardLine();
            continue;
        }
        while (next < events.size() && events.at(next).tick() == n) {
            const Event &event = events.at(next++);
            if (event.offset() < EchoWindowMicros)
                std::this_thread::sleep_until(tickEnd + microseconds(event.offset()));
            else if (!waitForQuietLine())
                ++stuckLines;
            switch (event.kind) {
            case Event::Press:
                presses[event.press].startTick = n;
                currentPress = event.press;
                echoMark = int(pty->echoed().size());
                pty->press();
                contactClosed = true;
                break;
            case Event::Release:
                pty->release();
                contactClosed = false;
                if (!waitForQuietLine())
                    ++stuckLines;
                presses[event.press].echoed = pty->echoed().mid(echoMark);
                break;
            case Event::Unplug:
                pty->unplug();
                break;
            case Event::Choose: {
                const QString portName = QStringLiteral("COM") + QLatin1Char(event.digit);
                auto replacement = std::make_unique<PtySwitch>();
                QVERIFY(replacement->isValid());
                setComDeviceOverride(QHash<QString, QString>{{portName, replacement->devicePath()}});
                pty = std::move(replacement);
                QAction *item = window->findChild<QAction *>(event.digit == '1' ? "Com11" : "COM21");
                QVERIFY(item);
                item->trigger();
                writesByItems << watch.changed();
                settingsAfterItems << readBytes(dir.filePath("cfg.cfg"));
                break;
            }
            }
        }
        if (!waitForQuietLine())
            ++stuckLines;
    }
    const qint64 elapsedMs = clock.elapsed();
    const long rssEnd = residentKiB();

    // Each turn belongs to the last press begun before it.
    int phantom = 0, ignored = 0, partProbe = 0, partProbeTurned = 0, wholeProbe = 0, slowTick = 0, slowTickTurned = 0;
    qsizetype turn = 0;
    while (turn < turnTicks.size() && (presses.isEmpty() || turnTicks.at(turn) <= presses.first().startTick)) {
        ++phantom;
        ++turn;
    }
    for (qsizetype i = 0; i < presses.size(); ++i) {
        const int until = i + 1 < presses.size() ? presses.at(i + 1).startTick : GigTicks + 1;
        int turnsOfPress = 0;
        while (turn < turnTicks.size() && turnTicks.at(turn) <= until) {
            ++turnsOfPress;
            ++turn;
        }
        phantom += std::max(0, turnsOfPress - 1);
        if (presses.at(i).echoDuringTick) {
            ++slowTick;
            slowTickTurned += turnsOfPress > 0;
        } else if (presses.at(i).wholeFirstProbe()) {
            ++wholeProbe;
            ignored += turnsOfPress == 0;
        } else {
            ++partProbe;
            partProbeTurned += turnsOfPress > 0;
        }
    }

    qInfo("soak: %d ticks (%d full, %d counting, %d stopped), %d presses (%d whole first probe, %d part-probe of which %d turned, "
          "%d with an echo during a slow tick of which %d turned), %lld turns, %d phantom, %d ignored; resident memory %ld KiB before "
          "the window, %ld KiB after the first minute, %ld KiB at the end; %.1f s",
          GigTicks, fullTicks, countingTicks, stoppedTicks, pressCount, wholeProbe, partProbe, partProbeTurned, slowTick,
          slowTickTurned, qlonglong(turnTicks.size()), phantom, ignored, rssBeforeWindow, rssAfterFirstMinute, rssEnd, elapsedMs / 1000.0);

    window.reset();
    CloseComPort();
    setComDeviceOverride(std::nullopt);

    QCOMPARE(stuckLines, 0);
    QVERIFY(pressCount >= 200);
    QCOMPARE(phantom, 0);
    QCOMPARE(ignored, 0);
    QVERIFY(wholeProbe >= pressCount / 2);
    QCOMPARE(recorder.texts(), (QStringList{"Reading Error on COM1", "Reading Error on COM2"}));
    // The port items are the only writers: each rewrote cfg.cfg with its
    // digit, through a temporary name that is gone afterwards.
    QCOMPARE(writesDuringTicks, QStringList());
    QCOMPARE(writesByItems.size(), 2);
    for (const QStringList &names : std::as_const(writesByItems)) {
        QVERIFY(names.contains("cfg.cfg"));
        for (const QString &name : names)
            QVERIFY2(name == "cfg.cfg" || !QFile::exists(dir.filePath(name)), qPrintable(name));
    }
    QCOMPARE(settingsAfterItems, (QList<QByteArray>{"2\r\n3\r\n0\r\n", "1\r\n3\r\n0\r\n"}));
    QMap<QString, QByteArray> expected = before;
    expected["cfg.cfg"] = "1\r\n3\r\n0\r\n";
    QCOMPARE(folderContents(dir.path()), expected);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back on purpose; leaks are its own
    // report there.
    QVERIFY2(rssEnd - rssAfterFirstMinute < 16 * 1024, qPrintable(QString::number(rssEnd - rssAfterFirstMinute)));
#endif
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
