// A four-hour gig at test speed: the window's tick handler, the serial link
// on a pty and the pty foot switch, with presses every 20 to 60 s and the
// switch pulled out and chosen again twice. The first and last parts of the
// gig run on an adapter that echoes within about a millisecond, the middle
// one on an adapter with a 16 ms latency timer, both with some jitter and a
// garbled byte where the contact opens or closes mid-byte. Ticks run back to
// back; the gap after a tick waits for the line only while the contact is
// closed or changes, to keep the one thing a 100 ms period guarantees: the
// echo of a probe is back before the next tick. Every press bounces for 5 to
// 20 ms at its make and its break; the two ticks after each make or break keep
// the real 100 ms period, so the chatter meets at most one probe, as it does
// on stage. Three minutes of the gig, with no press,
// run at the real 100 ms tick on a faulty line that delivers a byte every
// 10 ms: stuck at 0xFF, a constant '5', random bytes.

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/port_resolver.h"
#include "support/long_song.h"
#include "support/page_down_counter.h"
#include "support/press_rules.h"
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
constexpr int ShortestPressMs = 50;
constexpr int LongestPressMs = 800;
// Now and then the player holds the switch down for several turns.
constexpr int HeldPressEvery = 8;
constexpr int ShortestHoldMs = 4'000;
constexpr int LongestHoldMs = 8'000;

// The adapters of the gig's three parts: COM1, then COM2, then COM1 again.
PtySwitch::Timing adapterOfPart(int part)
{
    PtySwitch::Timing timing;
    timing.firstByte = std::chrono::microseconds(part == 1 ? 16'000 : 300);
    timing.jitter = std::chrono::microseconds(1'000);
    timing.garble = true;
    timing.bounceMin = std::chrono::microseconds(5'000);
    timing.bounceMax = std::chrono::microseconds(20'000);
    return timing;
}

// A minute of the gig on a faulty line: from `from` for 600 ticks.
struct NoisyMinute
{
    int from;
    int byte; // -1: random bytes
    bool contains(int tick) const { return tick >= from && tick < from + 600; }
};
const QList<NoisyMinute> noisyMinutes{{20'000, 0xFF}, {70'000, '5'}, {120'000, -1}};

// Counts the detector's reports of a faulty line.
int noiseReports = 0;
int quietReports = 0;
QtMessageHandler previousHandler = nullptr;
void countReports(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    noiseReports += text.contains(QLatin1String("never sent"));
    quietReports += text.contains(QLatin1String("quiet again"));
    if (previousHandler)
        previousHandler(type, context, text);
}

// Longest time from the end of a tick to the last echo byte of its probe.
qint64 echoWindowMicros(const PtySwitch::Timing &timing)
{
    return (timing.firstByte + timing.jitter + 5 * PtySwitch::ByteTime).count() + 2'000;
}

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
    int part = 0; // which part of the gig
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
        const bool held = random.bounded(HeldPressEvery) == 0;
        const qint64 release = at + qint64(held ? random.bounded(ShortestHoldMs, LongestHoldMs + 1)
                                                : random.bounded(ShortestPressMs, LongestPressMs + 1)) * 1'000;
        if (release >= end)
            break;
        const bool nearOutage = std::any_of(outages.begin(), outages.end(), [&](const Outage &outage) {
            return release > outage.unplug - 5'000'000 && at < outage.choose + 5'000'000;
        });
        // The first press after a noisy minute comes at least a second after it.
        const bool nearNoise = std::any_of(noisyMinutes.begin(), noisyMinutes.end(), [&](const NoisyMinute &noisy) {
            return release > (noisy.from - 50) * TickMicros && at < (noisy.from + 610) * TickMicros;
        });
        if (nearOutage || nearNoise)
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
    QVERIFY(writeBytes(dir.filePath("song.txt"), longSong(3'000, QStringLiteral("\r\n")).toLatin1()));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), songPath + "\r\n"));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "1\r\n3\r\n0\r\n"));
    const QMap<QString, QByteArray> before = folderContents(dir.path());
    FolderWatch watch(dir.path());
    QVERIFY(watch.isValid());

    resetProgramState();
    MessageRecorder recorder;
    int part = 0;
    auto pty = std::make_unique<PtySwitch>(adapterOfPart(part));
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
    PageDownCounter keys;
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
    // What the switch of each part of the gig echoed, and the number of the
    // first press of the gig made on it.
    QList<std::vector<PtySwitch::Echo>> echoesOfPart;
    QList<int> firstPressOfPart{0};
    std::vector<Clock::time_point> tickStarts(GigTicks + 1), tickEnds(GigTicks + 1);
    std::vector<bool> fullTick(GigTicks + 1, false);
    int fullTicks = 0, countingTicks = 0, stoppedTicks = 0, stuckLines = 0;
    bool contactClosed = false;
    long rssAfterFirstMinute = 0;
    qsizetype next = 0;
    QElapsedTimer clock;
    clock.start();

    previousHandler = qInstallMessageHandler(countReports);
    int realTicksLeft = 0;
    int noisyTicks = 0;
    for (int n = 1; n <= GigTicks; ++n) {
        const auto noisy = std::find_if(noisyMinutes.begin(), noisyMinutes.end(), [n](const NoisyMinute &minute) { return minute.contains(n); });
        if (noisy != noisyMinutes.end()) {
            // The faulty line runs in real time: the tick keeps its 100 ms.
            if (n == noisy->from)
                pty->setNoise(noisy->byte, std::chrono::milliseconds(10));
            else
                std::this_thread::sleep_until(tickStarts[n - 1] + std::chrono::milliseconds(100));
            ++noisyTicks;
        } else if (n > 1 && std::any_of(noisyMinutes.begin(), noisyMinutes.end(), [n](const NoisyMinute &minute) { return minute.contains(n - 1); })) {
            pty->setNoise(0, std::chrono::microseconds(0));
        }
        // A contact chatters for up to 20 ms after it makes or breaks: the two
        // ticks after an edge keep the real 100 ms period, so the chatter
        // meets at most one probe, as it does on stage.
        if (realTicksLeft > 0 && n >= 2) {
            std::this_thread::sleep_until(tickStarts[n - 1] + std::chrono::milliseconds(100));
            --realTicksLeft;
        }
        tickStarts[n] = Clock::now();
        if (window->Timer1->isActive()) {
            const bool full = !PortFailed && ComHandle.held() && TicksSinceTurn >= SwitchDelayTicks;
            ++(full ? fullTicks : countingTicks);
            fullTick[n] = full;
            window->Timer1Timer(window->Timer1);
        } else {
            ++stoppedTicks;
        }
        const Clock::time_point tickEnd = Clock::now();
        tickEnds[n] = tickEnd;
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
            if (event.offset() < echoWindowMicros(adapterOfPart(part)))
                std::this_thread::sleep_until(tickEnd + microseconds(event.offset()));
            else if (!waitForQuietLine())
                ++stuckLines;
            switch (event.kind) {
            case Event::Press:
                presses[event.press].startTick = n;
                presses[event.press].part = part;
                pty->press();
                realTicksLeft = 2;
                contactClosed = true;
                break;
            case Event::Release:
                pty->release();
                realTicksLeft = 2;
                contactClosed = false;
                if (!waitForQuietLine())
                    ++stuckLines;
                break;
            case Event::Unplug:
                pty->unplug();
                break;
            case Event::Choose: {
                echoesOfPart.append(pty->echoes());
                ++part;
                firstPressOfPart.append(int(std::count_if(events.begin(), events.begin() + next,
                                                          [](const Event &e) { return e.kind == Event::Press; })));
                const QString portName = QStringLiteral("COM") + QLatin1Char(event.digit);
                auto replacement = std::make_unique<PtySwitch>(adapterOfPart(part));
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
    qInstallMessageHandler(previousHandler);
    const qint64 elapsedMs = clock.elapsed();
    const long rssEnd = residentKiB();
    echoesOfPart.append(pty->echoes());

    // The tick running or last run at `t`; 0 before the first.
    auto tickAt = [&](Clock::time_point t) {
        return int(std::upper_bound(tickStarts.begin() + 1, tickStarts.end(), t) - tickStarts.begin()) - 1;
    };
    // The full tick that sent a probe the switch read at `t`. The pty may hand
    // a write over to its other side a little late, after the next tick began.
    auto sendingTick = [&](Clock::time_point t) {
        int n = tickAt(t);
        while (n > 0 && !fullTick[n])
            --n;
        return n;
    };
    // What each press echoed: the first tick that sent a byte it echoed, the
    // tick its last echo came back in, whether it began or ended mid-probe,
    // and whether an echo came back before the tick that sent it had ended.
    struct Echoed
    {
        int firstSentTick = -1;
        int lastBackTick = -1;
        bool partProbe = false;
        bool slowTick = false;
        bool wholeProbe = false;
    };
    QList<Echoed> echoed(pressCount);
    int unanswered = 0, fastEchoes = 0;
    for (qsizetype p = 0; p < echoesOfPart.size(); ++p) {
        QMap<qint64, QList<const PtySwitch::Echo *>> probes;
        for (const PtySwitch::Echo &echo : echoesOfPart.at(p)) {
            if (echo.press < 0)
                continue;
            probes[echo.position / 5].append(&echo);
            Echoed &of = echoed[firstPressOfPart.at(p) + echo.press];
            const int sentTick = sendingTick(echo.sent);
            if (of.firstSentTick < 0)
                of.firstSentTick = sentTick;
            of.lastBackTick = std::max(of.lastBackTick, tickAt(echo.back));
            of.partProbe |= echo.garbled;
            if (sentTick >= 1 && echo.back < tickEnds[sentTick]) {
                of.slowTick = true;
                ++fastEchoes;
            }
        }
        for (const QList<const PtySwitch::Echo *> &bytes : std::as_const(probes)) {
            const int press = bytes.first()->press;
            bool whole = bytes.size() == 5 && bytes.first()->position % 5 == 0 && bytes.first()->byte >= '1' && bytes.first()->byte <= '9';
            for (qsizetype i = 0; whole && i < bytes.size(); ++i)
                whole = !bytes.at(i)->garbled && bytes.at(i)->press == press && (i == 0 || bytes.at(i)->byte == '^');
            Echoed &of = echoed[firstPressOfPart.at(p) + press];
            if (!whole) {
                of.partProbe = true;
                continue;
            }
            const int sentTick = sendingTick(bytes.first()->sent);
            if (sentTick < 1)
                continue;
            of.wholeProbe = true;
            const int echoTick = tickAt(bytes.first()->back);
            if (!probeAnswered(turnTicks, sentTick, echoTick)) {
                ++unanswered;
                const auto answer = std::lower_bound(turnTicks.begin(), turnTicks.end(), sentTick);
                qWarning("press %d: probe sent in tick %d, echoed in tick %d, not answered; next turn at tick %d, the one before at %d",
                         firstPressOfPart.at(p) + press, sentTick, echoTick, firstTurnFrom(turnTicks, sentTick),
                         answer == turnTicks.begin() ? -1 : *(answer - 1));
            }
        }
    }

    // Each turn belongs to the last press begun before it, and must follow
    // one of its echoes by at most two full ticks.
    int phantom = 0, lost = 0, partProbe = 0, partProbeTurned = 0, wholeProbe = 0, slowTick = 0, slowTickTurned = 0;
    int heldGaps = 0, badHeldGaps = 0, probesNeverSent = 0;
    QList<QList<int>> turnsOfPress(pressCount);
    for (int turn : std::as_const(turnTicks)) {
        int press = -1;
        for (int i = 0; i < pressCount && presses.at(i).startTick <= turn; ++i)
            press = i;
        if (press < 0 || echoed.at(press).firstSentTick < 0 || turn < echoed.at(press).firstSentTick
            || turn > echoed.at(press).lastBackTick + 2) {
            ++phantom;
            qWarning("turn at tick %d: no echo of press %d leads to it", turn, press);
        }
        else
            turnsOfPress[press].append(turn);
    }
    for (int i = 0; i < pressCount; ++i) {
        const QList<int> &turns = turnsOfPress.at(i);
        for (qsizetype t = 1; t < turns.size(); ++t) {
            // A full tick whose probe never reached the switch (a write the
            // loaded machine gave up on) leaves nothing to turn on.
            const int part = presses.at(i).part;
            int unsent = 0;
            for (int tick = turns.at(t - 1) + SwitchDelayTicks + 1; tick < turns.at(t); ++tick) {
                const bool reached = std::any_of(echoesOfPart.at(part).begin(), echoesOfPart.at(part).end(), [&](const PtySwitch::Echo &echo) {
                    return firstPressOfPart.at(part) + echo.press == i && sendingTick(echo.sent) == tick;
                });
                unsent += !reached;
            }
            probesNeverSent += unsent;
            const int gap = turns.at(t) - turns.at(t - 1) - unsent;
            if (heldGapAllowed(gap, SwitchDelayTicks)) {
                ++heldGaps;
            } else {
                ++badHeldGaps;
                qWarning("press %d (part %d, from tick %d): turns at ticks %d and %d", i, presses.at(i).part, presses.at(i).startTick,
                         turns.at(t - 1), turns.at(t));
                for (const PtySwitch::Echo &echo : echoesOfPart.at(part))
                    if (firstPressOfPart.at(part) + echo.press == i && sendingTick(echo.sent) > turns.at(t - 1) - 2 && sendingTick(echo.sent) <= turns.at(t))
                        qWarning("  byte %lld '%c'%s sent in tick %d, back in tick %d (%.2f ms after sending, %.2f ms after the tick's end)",
                                 echo.position, echo.byte, echo.garbled ? " garbled" : "", sendingTick(echo.sent), tickAt(echo.back),
                                 std::chrono::duration<double, std::milli>(echo.back - echo.sent).count(),
                                 std::chrono::duration<double, std::milli>(echo.back - tickEnds[sendingTick(echo.sent)]).count());
            }
        }
        const Echoed &of = echoed.at(i);
        wholeProbe += of.wholeProbe;
        lost += of.wholeProbe && turns.isEmpty();
        if (of.partProbe) {
            ++partProbe;
            partProbeTurned += !turns.isEmpty();
        }
        if (of.slowTick) {
            ++slowTick;
            slowTickTurned += !turns.isEmpty();
        }
    }

    qInfo("soak: %d ticks on a faulty line, %d reports of it and %d of the quiet after it", noisyTicks, noiseReports, quietReports);
    qInfo("soak: %d ticks (%d full, %d counting, %d stopped), %d presses (%d with a whole probe, %d lost; %d part-probe of which "
          "%d turned; %d with an echo back before its tick ended, of which %d turned; %d such echoes), %lld turns, %d phantom, "
          "%d unanswered probes, held gaps: %d of D+1 or D+2, %d other (%d probes of a held press never reached the switch); resident memory %ld KiB before the window, %ld KiB after "
          "the first minute, %ld KiB at the end; %.1f s",
          GigTicks, fullTicks, countingTicks, stoppedTicks, pressCount, wholeProbe, lost, partProbe, partProbeTurned, slowTick,
          slowTickTurned, fastEchoes, qlonglong(turnTicks.size()), phantom, unanswered, heldGaps, badHeldGaps, probesNeverSent, rssBeforeWindow,
          rssAfterFirstMinute, rssEnd, elapsedMs / 1000.0);

    window.reset();
    CloseComPort();
    setComDeviceOverride(std::nullopt);

    QCOMPARE(stuckLines, 0);
    QCOMPARE(noisyTicks, 3 * 600);
    QCOMPARE(noiseReports, 3);
    QCOMPARE(quietReports, 3);
    // Every turn is one first press of the key: an auto-repeat would be a
    // turn the switch never asked for.
    QCOMPARE(keys.repeats, 0);
    QVERIFY(pressCount >= 200);
    QCOMPARE(phantom, 0);
    QCOMPARE(lost, 0);
    QCOMPARE(unanswered, 0);
    QCOMPARE(badHeldGaps, 0);
    QVERIFY(heldGaps > 0);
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
