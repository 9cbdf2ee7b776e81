/*
 * Runs the serial line in virtual time. A write decides at once, from the listed presses, what
 * becomes of each byte and queues the survivors by arrival time; reads take them from that queue
 * and move the clock on. The presses a write can meet must therefore be listed before it. Each
 * queued byte carries its probe and press, so that after a run every turn can be traced to its
 * cause and judged.
 */
#include "scripted_line.h"
#include "press_rules.h"

#include <algorithm>

namespace {

using Micros = ScriptedLine::Micros;

// What a read or write costs the program when it does not wait.
constexpr Micros CallCost = 20;

} // namespace

int ScriptedLine::Probe::wholePress() const
{
    // The first byte names the press the other four must share. Entries a shorter write never
    // filled stay Lost, so a probe of fewer than five bytes is never whole.
    const int press = bytes[0].press;
    for (const Echo &echo : bytes)
        if (echo.kind != Echo::Clean || echo.press != press)
            return -1;
    return press;
}

ScriptedLine::ScriptedLine(Timing timing, quint32 seed) : timing(timing), random(seed) {}

int ScriptedLine::pressAt(Micros t) const
{
    // Finds the first press closed after `t`; the one before it is the only candidate. The opening
    // moment itself no longer counts: for a press from 100 to 200, 199 is inside and 200 gives -1.
    auto after = std::upper_bound(presses.begin(), presses.end(), t, [](Micros at, const Press &press) { return at < press.closed; });
    if (after == presses.begin())
        return -1;
    --after;
    return t < after->opened ? int(after - presses.begin()) : -1;
}

int ScriptedLine::bounceAt(Micros from, Micros to) const
{
    if (timing.bounceMax <= 0)
        return -1;
    // Presses do not overlap and a bounce is short: only the last press
    // closed before `to` and the one before it can chatter then.
    const auto after = std::upper_bound(presses.begin(), presses.end(), to, [](Micros at, const Press &press) { return at < press.closed; });
    const qsizetype last = (after - presses.begin()) - 1;
    // With no press closed by `to`, `last` is -1 and the loop does not run.
    for (qsizetype i = std::max<qsizetype>(0, last - 1); i <= last; ++i) {
        const Press &press = presses.at(i);
        for (const bool atBreak : {false, true}) {
            // The chatter overlaps the byte if it starts before the byte ends and ends after the
            // byte starts. For a byte from 1000 to 2042, an edge at 900 chattering for 200 counts,
            // one chattering for 100 does not.
            const Micros edge = atBreak ? press.opened : press.closed;
            if (edge < to && from < edge + bounceOf(int(i), atBreak))
                return int(i);
        }
    }
    return -1;
}

ScriptedLine::Micros ScriptedLine::bounceOf(int press, bool atBreak) const
{
    if (timing.bounceMax <= 0)
        return 0;
    // The same press chatters alike whatever the detector does: each edge's
    // length is drawn once from a generator seeded by the edge alone. Seeding
    // a generator costs far more than a tick, so the lengths are kept.
    const size_t index = size_t(press) * 2 + (atBreak ? 1 : 0);
    // New entries are filled with -1 because 0 is a valid drawn length.
    if (index >= bounceLengths_.size())
        bounceLengths_.resize(index + 1, -1);
    Micros &length = bounceLengths_[index];
    if (length < 0) {
        QRandomGenerator edge(quint32(press) * 2 + (atBreak ? 1 : 0) + 0x9e3779b9u);
        // `bounded` leaves out its upper limit, so the + 1 makes bounceMax itself possible.
        // bounceMax must not be below bounceMin.
        length = timing.bounceMin + Micros(edge.bounded(int(timing.bounceMax - timing.bounceMin) + 1));
    }
    return length;
}

void ScriptedLine::deliver(const Delivered &byte)
{
    // Reads look only at the front, so the queue must stay sorted even when a later burst draws a
    // smaller jitter. Bytes with equal arrivals keep the order they were delivered in.
    auto at = std::upper_bound(waiting.begin(), waiting.end(), byte.arrival,
                               [](Micros arrival, const Delivered &other) { return arrival < other.arrival; });
    waiting.insert(at, byte);
}

void ScriptedLine::noiseUntil(Micros t)
{
    if (timing.noiseEvery <= 0)
        return;
    if (nextNoise < 0)
        nextNoise = timing.noiseFrom;
    // Noise is made only when a read or purge needs it, and `nextNoise` remembers where to go on,
    // so repeated calls add nothing twice. From 0 every 400, a call with 1000 makes bytes at 0,
    // 400 and 800 and leaves 1200 for later.
    while (nextNoise <= t && nextNoise < timing.noiseTo) {
        Delivered byte;
        byte.arrival = nextNoise;
        byte.value = timing.noiseByte >= 0 ? static_cast<unsigned char>(timing.noiseByte) : static_cast<unsigned char>(random.bounded(256));
        deliver(byte);
        ++noiseBytes;
        nextNoise += timing.noiseEvery;
    }
}

void ScriptedLine::startTick(int n)
{
    tick = n;
    Micros late = 0;
    if (timing.catchUpEvery > 0 && n % timing.catchUpEvery == 0) {
        // catchUpLate must be at least catchUpLateMin, so a test that sets catchUpEvery has to set
        // it too.
        late = timing.catchUpLateMin + Micros(random.bounded(int(timing.catchUpLate - timing.catchUpLateMin) + 1));
        ++lateTicks;
    }
    // The clock never runs back. Tick 3 is due at 300'000; if tick 2 ended at 310'000, it starts
    // there.
    now = std::max(now, n * TickPeriod + late);
}

bool ScriptedLine::ctsAt(Micros t) const
{
    if (!rtsRaised)
        return false;
    for (qsizetype i = 0; i < backPresses.size(); ++i) {
        const Press &press = backPresses.at(i);
        // Chatter is checked before the steady state and overrides it, starting with off at both
        // edges. With a flicker of 1000, 500 after the edge reads off and 1500 after it reads on.
        for (const Micros edge : {press.closed, press.opened}) {
            // Chatter: the contact makes and breaks every `ctsFlicker`.
            if (timing.ctsFlicker > 0 && t >= edge && t < edge + timing.ctsBounce)
                return ((t - edge) / timing.ctsFlicker) % 2 == 1;
        }
        if (t >= press.closed && t < press.opened)
            return true;
    }
    return false;
}

SerialReadResult ScriptedDevice::readByte(unsigned char &byte)
{
    ScriptedLine &line = line_;
    // Cleared first, so a turn made after a read that took nothing is recorded without a trigger.
    line.lastRead.reset();
    if (++line.reads == line.failRead)
        return SerialReadResult::Failed;
    const Micros givesUpAt = line.now + line.timing.readGiveUp;
    // Noise due within the wait has to be queued before the front is looked at, as it may arrive
    // ahead of an echo.
    line.noiseUntil(givesUpAt);
    if (!line.waiting.empty()) {
        const ScriptedLine::Delivered next = line.waiting.front();
        if (next.arrival <= givesUpAt) {
            // A byte already there costs only the call; otherwise the clock jumps to its arrival.
            // Starting at 10'000 with a limit of 1'100, a byte due at 10'600 returns at 10'620,
            // while one due at 11'200 stays queued and the read ends at 11'100.
            line.now = std::max(line.now, next.arrival) + CallCost;
            line.waiting.pop_front();
            line.lastRead = next;
            byte = next.value;
            return SerialReadResult::Byte;
        }
    }
    line.now = givesUpAt;
    return SerialReadResult::TimedOut;
}

ModemLine ScriptedDevice::raiseRequestToSend()
{
    if (!line_.timing.modemLines)
        return ModemLine::Unsupported;
    line_.rtsRaised = true;
    return ModemLine::On;
}

ModemLine ScriptedDevice::readClearToSend()
{
    if (!line_.timing.modemLines)
        return ModemLine::Unsupported;
    return line_.ctsAt(line_.now) ? ModemLine::On : ModemLine::Off;
}

void ScriptedDevice::purgeReceive()
{
    ScriptedLine &line = line_;
    // Noise due by now is made first so that the purge drops it too. Bytes arriving later are
    // still on their way and stay.
    line.noiseUntil(line.now);
    while (!line.waiting.empty() && line.waiting.front().arrival <= line.now)
        line.waiting.pop_front();
}

void ScriptedDevice::write(const QByteArray &bytes)
{
    ScriptedLine &line = line_;
    ScriptedLine::Probe probe;
    probe.sentAt = line.now;
    probe.tick = line.tick;
    probe.digit = bytes.isEmpty() ? '\0' : bytes.at(0);
    const int index = int(line.probes.size());
    // A byte crosses the switch during the byte time that ends when the
    // adapter could first hand it over; the jitter is the adapter's own.
    const Micros firstOnWire = std::max(line.now + line.timing.firstByte - ScriptedLine::ByteTime, line.wireFree);
    // Drawn once per burst, so the bytes keep their spacing. It delays only the arrival, not the
    // crossing of the switch.
    const Micros extra = line.timing.jitter > 0 ? Micros(line.random.bounded(int(line.timing.jitter) + 1)) : 0;
    int extras = 0;
    for (int i = 0; i < std::min<qsizetype>(bytes.size(), 5); ++i) {
        // Written at 100'000 with a firstByte of 3'000 on a free wire, byte 0 crosses from 101'958
        // to 103'000 and byte 1 from 103'000 to 104'042.
        const Micros wireFrom = firstOnWire + i * ScriptedLine::ByteTime;
        const Micros wireTo = wireFrom + ScriptedLine::ByteTime;
        const int atStart = line.pressAt(wireFrom);
        // The byte ends just before `wireTo`, so a contact opening exactly then has still carried
        // all of it.
        const int atEnd = line.pressAt(wireTo - 1);
        ScriptedLine::Echo &echo = probe.bytes[i];
        echo.arrival = wireTo + extra;
        const int bouncing = line.bounceAt(wireFrom, wireTo);
        if (bouncing >= 0) {
            // Lost, garbled, or garbled with an extra byte behind it; a
            // chopped byte often reads as 0.
            auto garbage = [&] { return static_cast<unsigned char>(line.random.bounded(2) ? 0 : line.random.bounded(256)); };
            // 0 loses the byte, 1 garbles it, 2 garbles it and adds an extra one. The extra
            // arrives half a byte time later, before the next byte of the burst.
            const int fate = line.random.bounded(3);
            if (fate > 0) {
                echo.kind = ScriptedLine::Echo::Garbled;
                echo.value = garbage();
                echo.press = bouncing;
                line.deliver({index, i, echo.arrival, echo.value, bouncing});
            }
            if (fate == 2)
                line.deliver({index, 5 + extras++, echo.arrival + ScriptedLine::ByteTime / 2, garbage(), bouncing});
            // Even a lost byte occupies the wire, so the next write has to queue behind it.
            line.wireFree = wireTo;
            continue;
        }
        if (atStart == atEnd && atStart >= 0) {
            echo.kind = ScriptedLine::Echo::Clean;
            echo.value = static_cast<unsigned char>(bytes.at(i));
            echo.press = atStart;
        } else if (atStart != atEnd && line.timing.garble) {
            echo.kind = ScriptedLine::Echo::Garbled;
            echo.value = static_cast<unsigned char>(line.random.bounded(256));
            // Credits the press to whichever end of the byte found the contact closed, the start
            // first.
            echo.press = atStart >= 0 ? atStart : atEnd;
        }
        if (echo.kind != ScriptedLine::Echo::Lost)
            line.deliver({index, i, echo.arrival, echo.value, echo.press});
        line.wireFree = wireTo;
    }
    line.probes.append(probe);
    line.now += CallCost;
    // The stall comes after the echoes are queued, so they can arrive during it. The start-up
    // probe, in tick 0, is not held up.
    if (line.tick > 0 && line.timing.stall > 0)
        line.now += line.timing.stallMin + Micros(line.random.bounded(int(line.timing.stall - line.timing.stallMin) + 1));
}

PressVerdict judgePresses(const ScriptedLine &line, const QList<ScriptedTurn> &turns, int delayTicks)
{
    PressVerdict verdict;
    verdict.presses = int(line.presses.size());
    verdict.turns = int(turns.size());
    QList<QList<int>> turnsOfPress(line.presses.size());
    QList<int> turnTicks;
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const ScriptedTurn &turn = turns.at(i);
        // Added for every turn, phantom or not, so that an index into `turnTicks` is also one into
        // `turns`.
        turnTicks.append(turn.tick);
        if (!turn.trigger) {
            ++verdict.phantom;
            continue;
        }
        if (turn.trigger->probe < 0) {
            ++verdict.phantom;
            ++verdict.noiseTurns;
            continue;
        }
        const ScriptedLine::Probe &probe = line.probes.at(turn.trigger->probe);
        const int press = turn.trigger->press;
        // A probe no newer than the previous turn's tick went out before the delay was over, so
        // its echo should not have turned the page. The test on `press` also guards the index
        // below.
        if ((i > 0 && probe.tick <= turns.at(i - 1).tick) || press < 0) {
            ++verdict.phantom;
            continue;
        }
        turnsOfPress[press].append(turn.tick);
    }

    // A probe sent in a tick that turned the page on an earlier echo goes out
    // into the delay: its echo is not listened to.
    auto sentIntoDelay = [&](const ScriptedLine::Probe &probe) {
        const auto at = std::lower_bound(turnTicks.begin(), turnTicks.end(), probe.tick);
        if (at == turnTicks.end() || *at != probe.tick)
            return false;
        const ScriptedTurn &turn = turns.at(at - turnTicks.begin());
        // If tick 12 turned on the echo of tick 11's probe, the probe of tick 12 went into the
        // delay. If it turned on its own probe, that probe was heard.
        return !turn.trigger || turn.trigger->probe < 0 || line.probes.at(turn.trigger->probe).tick < probe.tick;
    };
    QList<bool> heard(line.presses.size(), false);
    QList<bool> whole(line.presses.size(), false);
    for (const ScriptedLine::Probe &probe : line.probes) {
        const int press = probe.wholePress();
        if (press < 0 || probe.tick < 1)
            continue;
        whole[press] = true;
        const int echoTick = ScriptedLine::tickOf(probe.bytes[0].arrival);
        if (!probeAnswered(turnTicks, probe.tick, echoTick))
            ++verdict.unanswered;
        if (!sentIntoDelay(probe))
            heard[press] = true;
    }

    for (qsizetype p = 0; p < line.presses.size(); ++p) {
        const QList<int> &own = turnsOfPress.at(p);
        // A press whose whole probes all went into the delay counts here but as neither turned nor
        // lost, so those two need not add up to wholeProbePresses.
        if (whole.at(p)) {
            ++verdict.wholeProbePresses;
            if (!own.isEmpty())
                ++verdict.turned;
            else if (heard.at(p))
                ++verdict.lost;
        }
        for (qsizetype i = 1; i < own.size(); ++i) {
            const int gap = own.at(i) - own.at(i - 1);
            // Tested before heldGapAllowed, so it never counts as bad. With a delay of 10, a gap
            // of 13 lands here and one of 11 in heldGapsOfDPlus1.
            if (gap == delayTicks + 3)
                ++verdict.heldGapsOfDPlus3;
            else if (!heldGapAllowed(gap, delayTicks))
                ++verdict.badHeldGaps;
            else if (gap == delayTicks + 1)
                ++verdict.heldGapsOfDPlus1;
            else
                ++verdict.heldGapsOfDPlus2;
        }
        const ScriptedLine::Press &press = line.presses.at(p);
        for (const ScriptedTurn &turn : turns) {
            // With a turn in tick 20 and a delay of 10, the press must open before 3'100'000, the
            // start of tick 31. The break counts a press once even if several turns fit.
            if (press.closed > turn.at && press.opened < (turn.tick + delayTicks + 1) * ScriptedLine::TickPeriod) {
                ++verdict.insideDelay;
                verdict.insideDelayTurned += !own.isEmpty();
                break;
            }
        }
    }
    return verdict;
}

Micros scriptRandomPresses(ScriptedLine &line, QRandomGenerator &random, int count, Micros from)
{
    Micros at = from;
    for (int i = 0; i < count; ++i) {
        // Each pause starts at the previous release, which keeps the list sorted and free of
        // overlaps as long as `from` is not before the end of a press already listed.
        at += Micros(random.bounded(300'000, 4'000'001));
        const int kind = random.bounded(10);
        Micros length;
        if (kind < 6)
            length = random.bounded(50'000, 300'001);
        else if (kind < 9)
            length = random.bounded(300'000, 1'000'001);
        else
            length = random.bounded(2'000'000, 6'000'001);
        line.presses.append({at, at + length});
        at += length;
    }
    return at;
}
