#pragma once

#include "platform/serial_device.h"

#include <QList>
#include <QRandomGenerator>

#include <deque>
#include <limits>
#include <optional>
#include <vector>

// A 9600-baud loop-back through the foot switch and a serial adapter, in
// virtual time (microseconds). The adapter hands the first byte of a burst to
// the program `firstByte` after the write, plus a random extra of up to
// `jitter` per burst, and the others 1.042 ms apart after it. Each byte
// crosses the switch during the 1.042 ms before it could be handed over: it
// comes back if the contact is closed for all of that time, comes back as a
// random byte if the contact opens or closes during it (when garbling is on),
// and is lost otherwise. A contact that bounces chatters for `bounceMin` to
// `bounceMax` after each make and each break: a byte crossing it then is lost,
// garbled (to 0 or a random byte) or garbled with an extra byte behind it. A
// chattering contact with nothing in flight makes no byte: both its states
// read as an idle line. A faulty line adds bytes nobody sent: one every
// `noiseEvery` from `noiseFrom` to `noiseTo`, `noiseByte` or random (-1). A
// read takes a byte that is there, or that arrives before it gives up;
// otherwise it gives up after `readGiveUp`, and the clock moves on by exactly
// the time the read waited. Every `catchUpEvery`-th tick the GUI thread is held
// before it, so that it starts `catchUpLateMin` to `catchUpLate` late and the
// tick after it follows soon after, as Qt fires a late timer and then the next
// one on time. The back switch joins RTS to CTS during `backPresses`; its
// contact flickers every `ctsFlicker` for `ctsBounce` after each make and
// break. A device with `modemLines` false refuses RTS and CTS, as a pty does.
struct ScriptedLine
{
    using Micros = qint64;
    static constexpr Micros ByteTime = 1'042;
    static constexpr Micros TickPeriod = 100'000;

    struct Timing
    {
        Micros firstByte = 3'000;
        Micros jitter = 0;
        // A tick is held up for a random time from stallMin to stall between
        // its probe and its end read (a busy GUI thread).
        Micros stall = 0;
        Micros stallMin = 0;
        bool garble = false;
        Micros readGiveUp = 1'100;
        Micros bounceMin = 0;
        Micros bounceMax = 0;
        Micros noiseEvery = 0;
        int noiseByte = -1;
        Micros noiseFrom = 0;
        Micros noiseTo = std::numeric_limits<Micros>::max();
        int catchUpEvery = 0;
        Micros catchUpLateMin = 80'000;
        Micros catchUpLate = 0;
        Micros ctsFlicker = 0;
        Micros ctsBounce = 0;
        bool modemLines = true;
    };

    // One byte of a probe as the switch handled it.
    struct Echo
    {
        enum Kind { Lost, Clean, Garbled };
        Kind kind = Lost;
        Micros arrival = 0; // when the adapter hands it to the program
        unsigned char value = 0;
        int press = -1; // the press it crossed, or -1
    };
    struct Probe
    {
        Micros sentAt = 0;
        int tick = 0; // the tick that sent it; 0 for the start-up probe
        char digit = 0;
        Echo bytes[5];
        // The press that echoed all five bytes cleanly, or -1.
        int wholePress() const;
    };
    // A byte waiting for, or handed to, a read: a byte of a probe (position
    // 0 to 4), an extra byte a bouncing contact made of one (position 5 and
    // on), or line noise (probe -1).
    struct Delivered
    {
        int probe = -1;
        int position = 0;
        Micros arrival = 0;
        unsigned char value = 0;
        int press = -1; // the press it crossed, or -1
    };
    struct Press
    {
        Micros closed = 0;
        Micros opened = 0;
    };

    explicit ScriptedLine(Timing timing, quint32 seed = 1);

    // The press closed at `t`, or -1.
    int pressAt(Micros t) const;
    // The press whose contact chatters at some time in [from, to), or -1.
    int bounceAt(Micros from, Micros to) const;
    // How long press `press` chatters after its make (`atBreak` false) or
    // its break.
    Micros bounceOf(int press, bool atBreak) const;
    // Puts the noise bytes that arrive up to `t` among the waiting bytes.
    void noiseUntil(Micros t);
    // Bytes the faulty line has made so far.
    int noiseBytes = 0;
    // Starts the tick numbered `n`: the clock moves to n x 100 ms unless an
    // earlier tick ran over, or later when the tick is a late one.
    void startTick(int n);
    // Ticks that started late, and the ticks that followed them soon after.
    int lateTicks = 0;
    // CTS at `t`: on while a back press closes the contact, flickering while
    // it bounces.
    bool ctsAt(Micros t) const;
    QList<Press> backPresses; // sorted, not overlapping
    bool rtsRaised = false;
    // The tick during which `t` falls.
    static int tickOf(Micros t) { return int(t / TickPeriod); }

    Timing timing;
    QRandomGenerator random;
    Micros now = 0;
    int tick = 0;
    QList<Press> presses; // sorted, not overlapping
    QList<Probe> probes;
    // The byte the last read took, or none when it gave up.
    std::optional<Delivered> lastRead;
    int reads = 0;
    int failRead = -1; // the number of the read that fails

    // Bytes waiting for the program, in arrival order.
    std::deque<Delivered> waiting;
    // Puts `byte` among the waiting bytes by its arrival.
    void deliver(const Delivered &byte);
    Micros wireFree = -1'000'000;
    Micros nextNoise = -1;

private:
    // The chatter of each edge drawn so far, by press x 2 + at break; -1
    // while not drawn.
    mutable std::vector<Micros> bounceLengths_;
};

// A serial device on a scripted line.
class ScriptedDevice final : public SerialDevice
{
public:
    explicit ScriptedDevice(ScriptedLine &line) : line_(line) {}
    bool open(const QString &) override { return true; }
    void setReadTimeout(int) override {}
    bool applyLineSettings(const SerialLineSettings &) override { return true; }
    SerialReadResult readByte(unsigned char &byte) override;
    // Bytes already handed to the adapter go out whatever the program does.
    void purgeTransmit() override {}
    void purgeReceive() override;
    void write(const QByteArray &bytes) override;
    void close() override {}
    ModemLine raiseRequestToSend() override;
    ModemLine readClearToSend() override;

private:
    ScriptedLine &line_;
};

// One page turn as the scripted line saw it.
struct ScriptedTurn
{
    int tick = 0;
    ScriptedLine::Micros at = 0; // when the key went down
    std::optional<ScriptedLine::Delivered> trigger; // the byte the turning read took
};

// How the turns of a run answer its presses.
struct PressVerdict
{
    int presses = 0;
    int wholeProbePresses = 0; // presses during which a whole probe came back
    int turned = 0; // of those, the presses that turned a page
    int lost = 0; // of those, the presses that turned none
    int turns = 0;
    // Turns no fresh echo caused: a read that took nothing, or a byte of a
    // probe sent before the previous turn (heard while deaf).
    int phantom = 0;
    // Whole probes not answered by a turn between their own tick and two
    // full ticks after their echo.
    int unanswered = 0;
    // Turns of one press not D + 1, D + 2 or D + 3 ticks apart.
    int badHeldGaps = 0;
    int heldGapsOfDPlus1 = 0;
    int heldGapsOfDPlus2 = 0;
    // A tick that came late after a stall, and the next right after it,
    // can put off a held switch's turn by one tick.
    int heldGapsOfDPlus3 = 0;
    // Turns on a byte nobody sent (line noise).
    int noiseTurns = 0;
    // Presses that began after a turn and ended before the delay after it
    // ran out; and those of them that turned a page.
    int insideDelay = 0;
    int insideDelayTurned = 0;
};

// Judges the turns of a run on `line` with switch delay `delayTicks`.
PressVerdict judgePresses(const ScriptedLine &line, const QList<ScriptedTurn> &turns, int delayTicks);

// `count` presses at random phases from `from` on: steps of 50 to 300 ms,
// longer steps up to 1 s and now and then a switch held for 2 to 6 s, each
// after a pause of 0.3 to 4 s. Returns the time after the last one.
ScriptedLine::Micros scriptRandomPresses(ScriptedLine &line, QRandomGenerator &random, int count, ScriptedLine::Micros from);
