#include "footswitch/page_turn.h"

#include "footswitch/page_turn_testing.h"
#include "footswitch/serial_link.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// Start values: a 3 s delay, counted out already so the first tick probes.
constexpr std::int32_t StartSwitchDelayTicks = 30;
constexpr std::int32_t StartTicksSinceTurn = 50;
constexpr unsigned char StartEcho = '0';
// The line is reported noisy when start reads that took a byte nobody sent
// outnumber the others by this many (about a second of a faulty line), and
// quiet again when the count is back at 0.
constexpr int NoiseScoreToReport = 10;
constexpr int NoiseScoreCap = 20;

} // namespace

namespace {

// The writable state behind the read-only names below.
std::int32_t switchDelayTicks = StartSwitchDelayTicks;
std::int32_t ticksSinceTurn = StartTicksSinceTurn;
std::int32_t sequenceNumber = 0;
unsigned char currentEcho = StartEcho;
unsigned char previousEcho = StartEcho;
bool lastTickCounted = false;

} // namespace

const std::int32_t &SwitchDelayTicks = switchDelayTicks;
const std::int32_t &TicksSinceTurn = ticksSinceTurn;
const std::int32_t &SequenceNumber = sequenceNumber;
const unsigned char &CurrentEcho = currentEcho;
const unsigned char &PreviousEcho = previousEcho;
const bool &LastTickCounted = lastTickCounted;

namespace {

// The digit of the probe whose echo the next read listens for: the probe the
// last full tick sent (for a start read) or this tick's (for an end read).
// 0 when no probe is listened for: before the first full tick, after a turn
// and after the delay.
unsigned char listeningFor = 0;
// The digits of the last two probes sent, the start-up probe's included:
// their echoes are bytes this program sent, even when nothing listens for
// them any more.
unsigned char sentDigits[2] = {0, 0};
// One bit per full tick, the last one in bit 0: set when that tick's start
// read took a byte nobody sent. Before the first full tick the line has not
// been heard quiet yet.
constexpr unsigned NotHeardYet = 0b11;
unsigned noisyStartReads = NotHeardYet;
int noiseScore = 0;
bool noiseReported = false;
// The last end read took the digit it listened for right after a start read
// that took a byte nobody sent: the next start read, which takes the byte
// behind that digit, decides whether it was an echo.
bool confirmAtStart = false;

// One read of the echo: the byte it took, or 0 when it took none. The byte a
// read leaves in the buffer is history, not an echo: judging it again would
// let an old digit decide whether a probe came back now.
unsigned char takeEcho()
{
    const unsigned char byte = ReadComByte();
    return BytesRead ? byte : 0;
}

void rememberSent(unsigned char digit)
{
    sentDigits[1] = sentDigits[0];
    sentDigits[0] = digit;
}

// A byte that no probe of the last two put on the line: not a '^' (read as
// 0), not a digit this program sent. A foot switch only loops back what it
// is sent, so such a byte came from a faulty line or a bouncing contact.
bool unsentByte(unsigned char byte)
{
    return byte != 0 && byte != sentDigits[0] && byte != sentDigits[1];
}

// An echo turns the page only when the line has been quiet enough: of the
// last two start reads before it, at most one took a byte nobody sent. A
// bouncing contact garbles the probe in flight when it closes, and that is
// one such read; a faulty line delivers them at every tick.
bool lineTrusted()
{
    const unsigned lastTwo = noisyStartReads & 0b11;
    return lastTwo != 0b11;
}

void noteStartRead(bool unsent)
{
    noisyStartReads = (noisyStartReads << 1) | (unsent ? 1u : 0u);
    noiseScore = std::clamp(noiseScore + (unsent ? 1 : -1), 0, NoiseScoreCap);
    if (noiseScore >= NoiseScoreToReport && !noiseReported) {
        noiseReported = true;
        qWarning("Foot switch on %s: the line delivers bytes Chordlamp never sent; no page turns until it is quiet",
                 ComPortName);
    } else if (noiseScore == 0 && noiseReported) {
        noiseReported = false;
        qWarning("Foot switch on %s: the line is quiet again", ComPortName);
    }
}

void turnPage(PageTurnKey &key)
{
    key.pressPageDown();
    // Forget the echo that turned the page: the next press's first echo is
    // listened for afresh, and an idle line compares 0 with 0.
    previousEcho = 0;
    currentEcho = 0;
    forgetLastByte();
    listeningFor = 0;
    confirmAtStart = false;
    sequenceNumber = 0;
    PurgeComQueues();
    ticksSinceTurn = 0;
}

} // namespace

void setSwitchDelaySeconds(int seconds)
{
    switchDelayTicks = 10 * seconds;
}

void PageTurnStartUp()
{
    StartUpPortOpen();
    // Nothing listens for the start-up probe's echo: it turns no page however
    // soon after it the first tick comes.
    if (ComHandle.state() == PortHandle::State::Open && PortDigit != '0')
        rememberSent('5');
    previousEcho = '5';
}

void resetPageTurn()
{
    switchDelayTicks = StartSwitchDelayTicks;
    ticksSinceTurn = StartTicksSinceTurn;
    sequenceNumber = 0;
    currentEcho = StartEcho;
    previousEcho = StartEcho;
    lastTickCounted = false;
    listeningFor = 0;
    sentDigits[0] = sentDigits[1] = 0;
    noisyStartReads = NotHeardYet;
    noiseScore = 0;
    noiseReported = false;
    confirmAtStart = false;
}

void PageTurnTick(PageTurnKey &key)
{
    if (PortFailed)
        return;
    if (!ComHandle.held())
        return;
    if (ticksSinceTurn < switchDelayTicks) {
        ++ticksSinceTurn;
        lastTickCounted = true;
        return;
    }
    // Echoes that came in while the detector was deaf belong to a press that
    // has been answered (or ended) already: they must not turn a page now.
    // Nor may the turn tick's own probe, if the port still holds it back, go
    // out now just ahead of this tick's.
    if (lastTickCounted) {
        lastTickCounted = false;
        PurgeComQueues();
        listeningFor = 0;
        confirmAtStart = false;
    }

    bool turned = false;
    bool confirmed = false; // both reads of this tick are taken
    if (!PortFailed && PortDigit != '0') {
        currentEcho = takeEcho();
        const bool tail = confirmAtStart && BytesRead != 0 && currentEcho == 0;
        const bool echo = !confirmAtStart && listeningFor != 0 && currentEcho == listeningFor;
        confirmAtStart = false;
        noteStartRead(!echo && unsentByte(currentEcho));
        if (tail && ComHandle.held()) {
            turnPage(key);
            turned = true;
        } else if (echo && lineTrusted() && ComHandle.held()) {
            // A whole echo has long been back by the next tick: its digit is
            // followed by a '^' (read as 0). A faulty line that happens to
            // deliver the digit listened for is not. The tick's second read
            // looks at that byte at once, before the probe.
            confirmed = true;
            previousEcho = takeEcho();
            if (!PortFailed && BytesRead != 0 && previousEcho == 0 && ComHandle.held()) {
                turnPage(key);
                turned = true;
            }
        }
        // The probe goes out on an empty receive queue: the tail of an
        // earlier echo, bytes a bouncing contact made and line noise never
        // stand between a read and this probe's echo.
        if (!turned && !PortFailed)
            PurgeComReceive();
    }

    ++sequenceNumber;
    if (sequenceNumber > 9)
        sequenceNumber = 1;

    listeningFor = 0;
    if (ComHandle.held() && PortDigit != '0' && !PortFailed) {
        WriteComMessage(QByteArray::number(sequenceNumber));
        const auto digit = static_cast<unsigned char>('0' + sequenceNumber);
        rememberSent(digit);
        // The probe of a tick that turned goes out into the delay.
        if (!turned)
            listeningFor = digit;
    }

    // A fast adapter hands the echo of the probe just sent to this read; a
    // tick held up after its probe does the same with a slow one. After a
    // start read that took a byte nobody sent (a contact that bounced as it
    // closed, or a line turning faulty), the '^' behind the digit must
    // confirm it at the next tick.
    if (!confirmed && !PortFailed && PortDigit != '0') {
        previousEcho = takeEcho();
        if (listeningFor != 0 && previousEcho == listeningFor && lineTrusted() && ComHandle.held()) {
            if (noisyStartReads & 1)
                confirmAtStart = true;
            else
                turnPage(key);
        }
    }
}

void setTicksSinceTurnForTesting(std::int32_t ticks)
{
    ticksSinceTurn = ticks;
}
