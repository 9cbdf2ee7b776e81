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
// on stage. After every fourth make the GUI thread is held: the tick after it
// starts 80 to 99 ms late and the next follows at once, as Qt fires a late
// timer and then the next one on time; that press ends as soon as the echoes
// of those two ticks' probes are back. Three minutes of the gig, with no press,
// run at the real 100 ms tick on a faulty line that delivers a byte every
// 10 ms: stuck at 0xFF, a constant '5', random bytes.
//
// Most of the gig's minutes of real time are spent waiting on the line, so
// its three parts run as three data rows, each in a process of its own (the
// suite runs them side by side): every part is played from the choice of its
// port, as a player who starts the program on that port, to the choice of
// the next one. Together they play every tick, press, outage and noisy
// minute of the one four-hour script once.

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
#include <QScopeGuard>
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
// The make of every this many presses is followed by a stall and bunched ticks.
constexpr int CatchUpEvery = 4;
// Now and then the player holds the switch down for several turns.
constexpr int HeldPressEvery = 8;
constexpr int ShortestHoldMs = 4'000;
constexpr int LongestHoldMs = 8'000;

// The adapters of the gig's three parts: COM1, then COM2, then COM1 again.
constexpr int GigParts = 3;
const char portDigitOfPart[GigParts] = {'1', '2', '1'};
// cfg.cfg naming COM`digit`, with the gig's 3 s switch delay.
QByteArray settingsNaming(char digit)
{
    return QByteArray(1, digit) + "\r\n3\r\n0\r\n";
}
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
struct Outage
{
    qint64 unplug, choose;
    char digit;
};
const QList<Outage> outages{{4'800'050'000LL, 4'860'050'000LL, '2'}, {9'600'050'000LL, 9'660'050'000LL, '1'}};

// The ticks of a part of the gig: from the tick after its port was chosen to
// the tick after which the next port is chosen.
int firstTickOfPart(int part)
{
    return part == 0 ? 1 : int(outages.at(part - 1).choose / TickMicros) + 1;
}
int lastTickOfPart(int part)
{
    return part == GigParts - 1 ? GigTicks : int(outages.at(part).choose / TickMicros);
}

QList<Event> gigScript(quint32 seed, int &pressCount)
{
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

// What a press echoed: the first tick that sent a byte it echoed, the tick its
// last echo came back in, whether it began or ended mid-probe, and whether an
// echo came back before the tick that sent it had ended.
struct Echoed
{
    int firstSentTick = -1;
    int lastBackTick = -1;
    bool partProbe = false;
    bool slowTick = false;
    bool wholeProbe = false;
};

// One gig, phase by phase: the stage is set, the gig is played tick by tick,
// then what the switch echoed is traced back to the ticks that sent it and
// each turn is judged against the presses. The checks come last.
class Gig
{
public:
    // Part `part` (0 to 2) of the gig scripted by `seed`.
    Gig(quint32 seed, int part);

    // The song, library and settings in a fresh folder, the window open on the
    // song with the pane's focus, the part's port on its switch.
    void setStage();
    // The part's ticks with the scripted presses, outages and noisy minutes.
    void play();
    // What each press echoed, and the whole probes no turn answered.
    void traceEchoes();
    // Each turn against the presses: phantom turns, lost presses, the gaps
    // between the turns of a held press.
    void judgeTurns();
    // The figures of the run, for the log.
    void report() const;
    // Closes the window and the port.
    void strikeStage();
    // No stuck line, every noisy minute reported, every press answered by
    // exactly the turns it asked for.
    void checkTurns() const;
    // Only the port items wrote, each its own settings line, and nothing else
    // in the folder changed.
    void checkFiles() const;
    // Memory does not grow over the gig.
    void checkMemory() const;

private:
    // Waits up to 2 s until nothing is on the line; false when it stays busy.
    bool waitForQuietLine() const;
    // Runs the events scripted for the gap after tick n.
    void playEventsAfter(int n, Clock::time_point tickEnd);
    // The tick running or last run at `t`; the one before the part's first
    // before it.
    int tickAt(Clock::time_point t) const;
    // The full tick that sent a probe the switch read at `t`. The pty may hand
    // a write over to its other side a little late, after the next tick began.
    int sendingTick(Clock::time_point t) const;

    int pressCount_ = 0; // in the whole gig's script
    const QList<Event> events_;
    // The part played, and its ticks.
    const int firstPart_;
    const int firstTick_, lastTick_;
    // The presses of the part, and the noisy minutes and port choices in it.
    int playedPresses_ = 0, noisyMinutesPlayed_ = 0;
    QList<char> chosenDigits_;

    // The stage.
    TempWorkDir dir_;
    QMap<QString, QByteArray> before_;
    std::unique_ptr<FolderWatch> watch_;
    std::unique_ptr<MessageRecorder> recorder_;
    std::unique_ptr<PtySwitch> pty_;
    std::unique_ptr<TForm1> window_;
    PageDownCounter keys_;
    long rssBeforeWindow_ = 0;

    // What the gig recorded; `part_` counts the ports chosen during the part.
    int part_ = 0;
    QList<PressRecord> presses_;
    QList<int> turnTicks_;
    QStringList writesDuringTicks_;
    QList<QStringList> writesByItems_;
    QList<QByteArray> settingsAfterItems_;
    // What the switch of each part of the gig echoed, and the number of the
    // first press of the gig made on it.
    QList<std::vector<PtySwitch::Echo>> echoesOfPart_;
    QList<int> firstPressOfPart_{0};
    std::vector<Clock::time_point> tickStarts_ = std::vector<Clock::time_point>(GigTicks + 1);
    std::vector<Clock::time_point> tickEnds_ = std::vector<Clock::time_point>(GigTicks + 1);
    std::vector<bool> fullTick_ = std::vector<bool>(GigTicks + 1, false);
    int fullTicks_ = 0, countingTicks_ = 0, stoppedTicks_ = 0, stuckLines_ = 0;
    bool contactClosed_ = false;
    int realTicksLeft_ = 0;
    // The tick that starts late after a stall, and by how much.
    int lateTick_ = -1;
    std::chrono::microseconds lateBy_{0};
    int lateTicks_ = 0;
    QRandomGenerator stalls_{7};
    int noisyTicks_ = 0;
    qsizetype next_ = 0;
    long rssAfterFirstMinute_ = 0;
    long rssEnd_ = 0;
    qint64 elapsedMs_ = 0;

    // What the switch echoed.
    QList<Echoed> echoed_;
    int unanswered_ = 0, fastEchoes_ = 0;

    // The verdict on the turns.
    int phantom_ = 0, lost_ = 0, partProbe_ = 0, partProbeTurned_ = 0, wholeProbe_ = 0, slowTick_ = 0, slowTickTurned_ = 0;
    int heldGaps_ = 0, badHeldGaps_ = 0, probesNeverSent_ = 0;
};

Gig::Gig(quint32 seed, int part)
    : events_(gigScript(seed, pressCount_)), firstPart_(part), firstTick_(firstTickOfPart(part)), lastTick_(lastTickOfPart(part))
{
    // Every press keeps its number in the whole gig; a press starts at its
    // scripted tick, so that presses of other parts never lead to a turn.
    presses_ = QList<PressRecord>(pressCount_);
    firstPressOfPart_ = {pressCount_};
    for (const Event &event : events_) {
        const bool inPart = event.tick() >= firstTick_ && event.tick() <= lastTick_;
        if (event.kind == Event::Press) {
            presses_[event.press].startTick = event.tick();
            if (inPart) {
                firstPressOfPart_[0] = std::min(firstPressOfPart_[0], event.press);
                ++playedPresses_;
            }
        }
        if (event.kind == Event::Choose && inPart)
            chosenDigits_ << event.digit;
    }
    for (const NoisyMinute &minute : noisyMinutes)
        noisyMinutesPlayed_ += minute.from >= firstTick_ && minute.from <= lastTick_;
    while (next_ < events_.size() && events_.at(next_).tick() < firstTick_)
        ++next_;
}

void Gig::setStage()
{
    QVERIFY(dir_.isValid());
    const QByteArray songPath = QFile::encodeName(dir_.filePath("song.txt"));
    QVERIFY(writeBytes(dir_.filePath("song.txt"), longSong(3'000, QStringLiteral("\r\n")).toLatin1()));
    QVERIFY(writeBytes(dir_.filePath("songlist.ini"), songPath + "\r\n"));
    QVERIFY(writeBytes(dir_.filePath("cfg.cfg"), settingsNaming(portDigitOfPart[firstPart_])));
    before_ = folderContents(dir_.path());
    watch_ = std::make_unique<FolderWatch>(dir_.path());
    QVERIFY(watch_->isValid());

    resetProgramState();
    recorder_ = std::make_unique<MessageRecorder>();
    pty_ = std::make_unique<PtySwitch>(adapterOfPart(firstPart_));
    QVERIFY(pty_->isValid());
    setComDeviceOverride(QHash<QString, QString>{{QStringLiteral("COM") + QLatin1Char(portDigitOfPart[firstPart_]), pty_->devicePath()}});
    rssBeforeWindow_ = residentKiB();

    window_ = std::make_unique<TForm1>();
    // The soak calls the tick handler itself; the timer's state says whether
    // ticks would come. No event loop runs during the gig, so it never fires.
    window_->Timer1->stop();
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->RichEdit1->setFocus();
    QTRY_VERIFY(window_->RichEdit1->hasFocus());
    QVERIFY(window_->RichEdit1->toPlainText().startsWith("Verse line 1:"));
    window_->Timer1->start();
    window_->RichEdit1->installEventFilter(&keys_);
    QCOMPARE(SwitchDelayTicks, 30);
    QCOMPARE(recorder_->texts(), QStringList());
    QCOMPARE(watch_->changed(), QStringList());
}

bool Gig::waitForQuietLine() const
{
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(2);
    while (!pty_->lineQuiet()) {
        if (Clock::now() > limit)
            return false;
        std::this_thread::sleep_for(microseconds(100));
    }
    return true;
}

void Gig::play()
{
    QElapsedTimer clock;
    clock.start();

    previousHandler = qInstallMessageHandler(countReports);
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    for (int n = firstTick_; n <= lastTick_; ++n) {
        const auto noisy = std::find_if(noisyMinutes.begin(), noisyMinutes.end(), [n](const NoisyMinute &minute) { return minute.contains(n); });
        if (noisy != noisyMinutes.end()) {
            // The faulty line runs in real time: the tick keeps its 100 ms.
            if (n == noisy->from)
                pty_->setNoise(noisy->byte, std::chrono::milliseconds(10));
            else
                std::this_thread::sleep_until(tickStarts_[n - 1] + std::chrono::milliseconds(100));
            ++noisyTicks_;
        } else if (n > firstTick_ && std::any_of(noisyMinutes.begin(), noisyMinutes.end(), [n](const NoisyMinute &minute) { return minute.contains(n - 1); })) {
            pty_->setNoise(0, std::chrono::microseconds(0));
        }
        // A contact chatters for up to 20 ms after it makes or breaks: the two
        // ticks after an edge keep the real 100 ms period, so the chatter
        // meets at most one probe, as it does on stage.
        if (n == lateTick_ || n == lateTick_ + 1) {
            // The late tick, then the next at its own time on the timer's
            // grid: 1 to 20 ms after the late one.
            const Clock::time_point grid = tickStarts_[lateTick_ - 1] + std::chrono::milliseconds(100) * (n - lateTick_ + 1);
            std::this_thread::sleep_until(n == lateTick_ ? grid + lateBy_ : grid);
            lateTicks_ += n == lateTick_;
            if (realTicksLeft_ > 0)
                --realTicksLeft_;
        } else if (realTicksLeft_ > 0 && n > firstTick_) {
            std::this_thread::sleep_until(tickStarts_[n - 1] + std::chrono::milliseconds(100));
            --realTicksLeft_;
        }
        tickStarts_[n] = Clock::now();
        if (window_->Timer1->isActive()) {
            const bool full = !PortFailed && ComHandle.held() && TicksSinceTurn >= SwitchDelayTicks;
            ++(full ? fullTicks_ : countingTicks_);
            fullTick_[n] = full;
            window_->Timer1Timer(window_->Timer1);
        } else {
            ++stoppedTicks_;
        }
        const Clock::time_point tickEnd = Clock::now();
        tickEnds_[n] = tickEnd;
        QCoreApplication::sendPostedEvents();
        while (turnTicks_.size() < keys_.presses)
            turnTicks_.append(n);
        const QStringList written = watch_->changed();
        if (!written.isEmpty())
            writesDuringTicks_ << QStringLiteral("tick %1: %2").arg(n).arg(written.join(' '));

        if (n % 1'000 == 0)
            pty_->clearSent();
        if (n == firstTick_ + 600)
            rssAfterFirstMinute_ = residentKiB();
        if (n % 36'000 == 0)
            qInfo("soak: hour %d done after %.1f s, %lld turns, resident memory %ld KiB", n / 36'000, clock.elapsed() / 1000.0,
                  qlonglong(turnTicks_.size()), residentKiB());

        // After a stall the player lets go as soon as the echoes of the two
        // bunched ticks' probes are back: the press caught those alone.
        if (n == lateTick_ + 1 && contactClosed_) {
            if (!waitForQuietLine())
                ++stuckLines_;
            pty_->release();
            realTicksLeft_ = 2;
            contactClosed_ = false;
            if (!waitForQuietLine())
                ++stuckLines_;
        }
        // The gap after tick n: idle gaps cost nothing, gaps with the contact
        // closed or changing run in real time around the probe's echo.
        if ((next_ >= events_.size() || events_.at(next_).tick() != n) && !contactClosed_) {
            pty_->discardLine();
            continue;
        }
        playEventsAfter(n, tickEnd);
        if (QTest::currentTestFailed())
            return;
        // The tick that bunches up behind a late one does not wait for its echo.
        if (n != lateTick_ && !waitForQuietLine())
            ++stuckLines_;
    }
    elapsedMs_ = clock.elapsed();
    rssEnd_ = residentKiB();
    echoesOfPart_.append(pty_->echoes());
}

void Gig::playEventsAfter(int n, Clock::time_point tickEnd)
{
    while (next_ < events_.size() && events_.at(next_).tick() == n) {
        const Event &event = events_.at(next_++);
        if (event.offset() < echoWindowMicros(adapterOfPart(firstPart_ + part_)))
            std::this_thread::sleep_until(tickEnd + microseconds(event.offset()));
        else if (!waitForQuietLine())
            ++stuckLines_;
        switch (event.kind) {
        case Event::Press:
            presses_[event.press].startTick = n;
            presses_[event.press].part = part_;
            pty_->press();
            realTicksLeft_ = 2;
            contactClosed_ = true;
            if (event.press % CatchUpEvery == 0) {
                lateTick_ = n + 1;
                lateBy_ = microseconds(stalls_.bounded(80'000, 100'000));
            }
            break;
        case Event::Release:
            pty_->release();
            realTicksLeft_ = 2;
            contactClosed_ = false;
            if (!waitForQuietLine())
                ++stuckLines_;
            break;
        case Event::Unplug:
            pty_->unplug();
            break;
        case Event::Choose: {
            echoesOfPart_.append(pty_->echoes());
            ++part_;
            firstPressOfPart_.append(int(std::count_if(events_.begin(), events_.begin() + next_,
                                                       [](const Event &e) { return e.kind == Event::Press; })));
            const QString portName = QStringLiteral("COM") + QLatin1Char(event.digit);
            auto replacement = std::make_unique<PtySwitch>(adapterOfPart(firstPart_ + part_));
            QVERIFY(replacement->isValid());
            setComDeviceOverride(QHash<QString, QString>{{portName, replacement->devicePath()}});
            pty_ = std::move(replacement);
            QAction *item = window_->findChild<QAction *>(event.digit == '1' ? "Com11" : "COM21");
            QVERIFY(item);
            item->trigger();
            writesByItems_ << watch_->changed();
            settingsAfterItems_ << readBytes(dir_.filePath("cfg.cfg"));
            break;
        }
        }
    }
}

int Gig::tickAt(Clock::time_point t) const
{
    // Only the part's own ticks have a start.
    return int(std::upper_bound(tickStarts_.begin() + firstTick_, tickStarts_.begin() + lastTick_ + 1, t) - tickStarts_.begin()) - 1;
}

int Gig::sendingTick(Clock::time_point t) const
{
    int n = tickAt(t);
    while (n > 0 && !fullTick_[n])
        --n;
    return n;
}

void Gig::traceEchoes()
{
    echoed_ = QList<Echoed>(pressCount_);
    for (qsizetype p = 0; p < echoesOfPart_.size(); ++p) {
        QMap<qint64, QList<const PtySwitch::Echo *>> probes;
        for (const PtySwitch::Echo &echo : echoesOfPart_.at(p)) {
            if (echo.press < 0)
                continue;
            probes[echo.position / 5].append(&echo);
            Echoed &of = echoed_[firstPressOfPart_.at(p) + echo.press];
            const int sentTick = sendingTick(echo.sent);
            if (of.firstSentTick < 0)
                of.firstSentTick = sentTick;
            of.lastBackTick = std::max(of.lastBackTick, tickAt(echo.back));
            of.partProbe |= echo.garbled;
            if (sentTick >= 1 && echo.back < tickEnds_[sentTick]) {
                of.slowTick = true;
                ++fastEchoes_;
            }
        }
        for (const QList<const PtySwitch::Echo *> &bytes : std::as_const(probes)) {
            const int press = bytes.first()->press;
            bool whole = bytes.size() == 5 && bytes.first()->position % 5 == 0 && bytes.first()->byte >= '1' && bytes.first()->byte <= '9';
            for (qsizetype i = 0; whole && i < bytes.size(); ++i)
                whole = !bytes.at(i)->garbled && bytes.at(i)->press == press && (i == 0 || bytes.at(i)->byte == '^');
            Echoed &of = echoed_[firstPressOfPart_.at(p) + press];
            if (!whole) {
                of.partProbe = true;
                continue;
            }
            const int sentTick = sendingTick(bytes.first()->sent);
            if (sentTick < 1)
                continue;
            of.wholeProbe = true;
            const int echoTick = tickAt(bytes.first()->back);
            if (!probeAnswered(turnTicks_, sentTick, echoTick)) {
                ++unanswered_;
                const auto answer = std::lower_bound(turnTicks_.begin(), turnTicks_.end(), sentTick);
                qWarning("press %d: probe sent in tick %d, echoed in tick %d, not answered; next turn at tick %d, the one before at %d",
                         firstPressOfPart_.at(p) + press, sentTick, echoTick, firstTurnFrom(turnTicks_, sentTick),
                         answer == turnTicks_.begin() ? -1 : *(answer - 1));
            }
        }
    }
}

// Each turn belongs to the last press begun before it, and must follow one of
// its echoes by at most two full ticks.
void Gig::judgeTurns()
{
    QList<QList<int>> turnsOfPress(pressCount_);
    for (int turn : std::as_const(turnTicks_)) {
        int press = -1;
        for (int i = 0; i < pressCount_ && presses_.at(i).startTick <= turn; ++i)
            press = i;
        if (press < 0 || echoed_.at(press).firstSentTick < 0 || turn < echoed_.at(press).firstSentTick
            || turn > echoed_.at(press).lastBackTick + 2) {
            ++phantom_;
            qWarning("turn at tick %d: no echo of press %d leads to it", turn, press);
        }
        else
            turnsOfPress[press].append(turn);
    }
    for (int i = 0; i < pressCount_; ++i) {
        const QList<int> &turns = turnsOfPress.at(i);
        for (qsizetype t = 1; t < turns.size(); ++t) {
            // A full tick whose probe never reached the switch (a write the
            // loaded machine gave up on) leaves nothing to turn on.
            const int part = presses_.at(i).part;
            int unsent = 0;
            for (int tick = turns.at(t - 1) + SwitchDelayTicks + 1; tick < turns.at(t); ++tick) {
                const bool reached = std::any_of(echoesOfPart_.at(part).begin(), echoesOfPart_.at(part).end(), [&](const PtySwitch::Echo &echo) {
                    return firstPressOfPart_.at(part) + echo.press == i && sendingTick(echo.sent) == tick;
                });
                unsent += !reached;
            }
            probesNeverSent_ += unsent;
            const int gap = turns.at(t) - turns.at(t - 1) - unsent;
            if (heldGapAllowed(gap, SwitchDelayTicks)) {
                ++heldGaps_;
            } else {
                ++badHeldGaps_;
                qWarning("press %d (part %d, from tick %d): turns at ticks %d and %d", i, firstPart_ + presses_.at(i).part, presses_.at(i).startTick,
                         turns.at(t - 1), turns.at(t));
                for (const PtySwitch::Echo &echo : echoesOfPart_.at(part))
                    if (firstPressOfPart_.at(part) + echo.press == i && sendingTick(echo.sent) > turns.at(t - 1) - 2 && sendingTick(echo.sent) <= turns.at(t))
                        qWarning("  byte %lld '%c'%s sent in tick %d, back in tick %d (%.2f ms after sending, %.2f ms after the tick's end)",
                                 echo.position, echo.byte, echo.garbled ? " garbled" : "", sendingTick(echo.sent), tickAt(echo.back),
                                 std::chrono::duration<double, std::milli>(echo.back - echo.sent).count(),
                                 std::chrono::duration<double, std::milli>(echo.back - tickEnds_[sendingTick(echo.sent)]).count());
            }
        }
        const Echoed &of = echoed_.at(i);
        wholeProbe_ += of.wholeProbe;
        lost_ += of.wholeProbe && turns.isEmpty();
        if (of.partProbe) {
            ++partProbe_;
            partProbeTurned_ += !turns.isEmpty();
        }
        if (of.slowTick) {
            ++slowTick_;
            slowTickTurned_ += !turns.isEmpty();
        }
    }
}

void Gig::report() const
{
    qInfo("soak: %d ticks on a faulty line, %d reports of it and %d of the quiet after it; %d ticks late after a stall",
          noisyTicks_, noiseReports, quietReports, lateTicks_);
    qInfo("soak, part %d of %d: ticks %d to %d (%d full, %d counting, %d stopped), %d presses (%d with a whole probe, %d lost; %d part-probe of which "
          "%d turned; %d with an echo back before its tick ended, of which %d turned; %d such echoes), %lld turns, %d phantom, "
          "%d unanswered probes, held gaps: %d of D+1 or D+2, %d other (%d probes of a held press never reached the switch); resident memory %ld KiB before the window, %ld KiB after "
          "the first minute, %ld KiB at the end; %.1f s",
          firstPart_ + 1, GigParts, firstTick_, lastTick_, fullTicks_, countingTicks_, stoppedTicks_, playedPresses_, wholeProbe_, lost_, partProbe_, partProbeTurned_, slowTick_,
          slowTickTurned_, fastEchoes_, qlonglong(turnTicks_.size()), phantom_, unanswered_, heldGaps_, badHeldGaps_, probesNeverSent_, rssBeforeWindow_,
          rssAfterFirstMinute_, rssEnd_, elapsedMs_ / 1000.0);
}

void Gig::strikeStage()
{
    window_.reset();
    CloseComPort();
    setComDeviceOverride(std::nullopt);
}

void Gig::checkTurns() const
{
    QCOMPARE(stuckLines_, 0);
    // Every part holds one noisy minute, and a quarter of its presses stall.
    QCOMPARE(noisyMinutesPlayed_, 1);
    QCOMPARE(noisyTicks_, noisyMinutesPlayed_ * 600);
    QVERIFY(lateTicks_ >= playedPresses_ / CatchUpEvery - 1);
    QCOMPARE(noiseReports, noisyMinutesPlayed_);
    QCOMPARE(quietReports, noisyMinutesPlayed_);
    // Every turn is one first press of the key: an auto-repeat would be a
    // turn the switch never asked for.
    QCOMPARE(keys_.repeats, 0);
    QVERIFY(pressCount_ >= 200);
    QVERIFY(playedPresses_ >= pressCount_ / GigParts - 20);
    QCOMPARE(phantom_, 0);
    QCOMPARE(lost_, 0);
    QCOMPARE(unanswered_, 0);
    QCOMPARE(badHeldGaps_, 0);
    QVERIFY(heldGaps_ > 0);
    QVERIFY(wholeProbe_ >= playedPresses_ / 2);
    // The switch pulled out at the part's end reads as an error on its port.
    const QStringList errors = chosenDigits_.isEmpty() ? QStringList()
                                                       : QStringList{QStringLiteral("Reading Error on COM") + QLatin1Char(portDigitOfPart[firstPart_])};
    QCOMPARE(recorder_->texts(), errors);
}

void Gig::checkFiles() const
{
    // The port items are the only writers: each rewrote cfg.cfg with its
    // digit, through a temporary name that is gone afterwards.
    QCOMPARE(writesDuringTicks_, QStringList());
    QCOMPARE(writesByItems_.size(), chosenDigits_.size());
    for (const QStringList &names : std::as_const(writesByItems_)) {
        QVERIFY(names.contains("cfg.cfg"));
        for (const QString &name : names)
            QVERIFY2(name == "cfg.cfg" || !QFile::exists(dir_.filePath(name)), qPrintable(name));
    }
    QList<QByteArray> settings;
    for (char digit : chosenDigits_)
        settings << settingsNaming(digit);
    QCOMPARE(settingsAfterItems_, settings);
    QMap<QString, QByteArray> expected = before_;
    expected["cfg.cfg"] = settingsNaming(chosenDigits_.isEmpty() ? portDigitOfPart[firstPart_] : chosenDigits_.last());
    QCOMPARE(folderContents(dir_.path()), expected);
}

void Gig::checkMemory() const
{
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back on purpose; leaks are its own
    // report there.
    // At most 16 MiB over the four hours: the part's share of it.
    const long allowedKiB = 16L * 1024 * (lastTick_ - firstTick_ + 1) / GigTicks;
    QVERIFY2(rssEnd_ - rssAfterFirstMinute_ < allowedKiB, qPrintable(QStringLiteral("%1 KiB, at most %2").arg(rssEnd_ - rssAfterFirstMinute_).arg(allowedKiB)));
#endif
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void fourHourGig_data();
    void fourHourGig();
};

void TestSoak::fourHourGig_data()
{
    QTest::addColumn<int>("part");
    QTest::newRow("part 1: COM1, 0.3 ms adapter, to the switch pulled out") << 0;
    QTest::newRow("part 2: COM2, 16 ms adapter, to the switch pulled out") << 1;
    QTest::newRow("part 3: COM1 again, 0.3 ms adapter, to the end") << 2;
}

void TestSoak::fourHourGig()
{
    QFETCH(int, part);
    constexpr quint32 Seed = 20261216;
    Gig gig(Seed, part);
    gig.setStage();
    if (QTest::currentTestFailed())
        return;
    gig.play();
    if (QTest::currentTestFailed())
        return;
    gig.traceEchoes();
    gig.judgeTurns();
    gig.report();
    gig.strikeStage();
    gig.checkTurns();
    if (QTest::currentTestFailed())
        return;
    gig.checkFiles();
    if (QTest::currentTestFailed())
        return;
    gig.checkMemory();
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
