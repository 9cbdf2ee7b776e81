#include "footswitch/page_turn.h"

#include "footswitch/echo_judge.h"
#include "footswitch/page_turn_testing.h"
#include "footswitch/serial_link.h"

#include <QtGlobal>

namespace {

// Start values: a 3 s delay, counted out already so the first tick probes.
constexpr std::int32_t StartSwitchDelayTicks = 30;
constexpr std::int32_t StartTicksSinceTurn = 50;
constexpr unsigned char StartEcho = '0';

} // namespace

namespace {

// The writable state behind the read-only names below.
std::int32_t switchDelayTicks = StartSwitchDelayTicks;
std::int32_t ticksSinceTurn = StartTicksSinceTurn;
std::int32_t sequenceNumber = 0;
unsigned char currentEcho = StartEcho;
unsigned char previousEcho = StartEcho;

} // namespace

const std::int32_t &SwitchDelayTicks = switchDelayTicks;
const std::int32_t &TicksSinceTurn = ticksSinceTurn;
const std::int32_t &SequenceNumber = sequenceNumber;
const unsigned char &CurrentEcho = currentEcho;
const unsigned char &PreviousEcho = previousEcho;

namespace {

// True when the last tick that got past the port checks was a counting tick.
bool lastTickCounted = false;
// The judge of the forward switch's echoes, and the one a bench put in its place.
const std::unique_ptr<EchoJudge> programJudge = makeListeningJudge();
EchoJudge *judgeForTesting = nullptr;
// The port choice the judge has heard the line of: a new choice is a new line.
std::uint32_t judgedChoice = 0;
// The judge's verdict on the line as last logged.
bool noiseLogged = false;
// CTS has been seen off since the port was chosen: only then is CTS on a
// press of the back switch. A line that reads on from the start (a wiring
// fault) never turns a page.
bool backSwitchArmed = false;

EchoJudge &judge()
{
    return judgeForTesting ? *judgeForTesting : *programJudge;
}

// Starts the judge and the back switch afresh: nothing heard on an earlier
// port counts on this one.
void restartJudge()
{
    judge().restart();
    judgedChoice = PortChoices;
    noiseLogged = false;
    backSwitchArmed = false;
}

// One read for the judge. A failed read stops the detector (PortFailed).
LineRead takeRead()
{
    const unsigned char byte = ReadComByte();
    LineRead read;
    read.took = BytesRead != 0;
    read.byte = read.took ? byte : 0;
    return read;
}

void logLineChange()
{
    const bool noisy = judge().lineNoisy();
    if (noisy == noiseLogged)
        return;
    noiseLogged = noisy;
    if (noisy)
        qWarning("Foot switch on %s: the line delivers bytes Chordlamp never sent; no page turns until it is quiet", ComPortName);
    else
        qWarning("Foot switch on %s: the line is quiet again", ComPortName);
}

// What every turn does after its key: forget the echo that turned the page
// (the next press's first echo is listened for afresh, and an idle line
// compares 0 with 0), start the probe digits again and the switch delay.
void startSwitchDelay()
{
    previousEcho = 0;
    currentEcho = 0;
    forgetLastByte();
    sequenceNumber = 0;
    PurgeComQueues();
    ticksSinceTurn = 0;
    judge().pageTurned();
}

void turnPage(PageTurnKey &key)
{
    key.pressPageDown();
    startSwitchDelay();
}

// The back switch joins RTS, which the link raised, to CTS. True when it
// turned the page back.
bool backSwitchTurned(PageTurnKey &key)
{
    const BackSwitch state = ReadBackSwitch();
    if (state == BackSwitch::Unavailable)
        return false;
    if (state == BackSwitch::Open) {
        backSwitchArmed = true;
        return false;
    }
    if (!backSwitchArmed)
        return false;
    key.pressPageUp();
    startSwitchDelay();
    return true;
}

void emptyQueues(QueuesToEmpty queues)
{
    if (queues == QueuesToEmpty::Both)
        PurgeComQueues();
    else if (queues == QueuesToEmpty::Receive)
        PurgeComReceive();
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
        judge().startUpProbeSent('5');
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
    restartJudge();
}

void PageTurnTick(PageTurnKey &key)
{
    if (judgedChoice != PortChoices)
        restartJudge();
    if (PortFailed)
        return;
    if (!ComHandle.held())
        return;
    if (ticksSinceTurn < switchDelayTicks) {
        ++ticksSinceTurn;
        lastTickCounted = true;
        return;
    }
    const bool afterDelay = lastTickCounted;
    lastTickCounted = false;
    if (backSwitchTurned(key))
        return;
    EchoJudge &judge = ::judge();
    emptyQueues(judge.beginTick(afterDelay));

    const bool probing = PortDigit != '0';
    if (probing) {
        LineRead read = takeRead();
        currentEcho = read.byte;
        EchoVerdict verdict = PortFailed ? EchoVerdict::Wait : judge.startRead(read);
        while (verdict == EchoVerdict::ReadOn) {
            read = takeRead();
            previousEcho = read.byte;
            verdict = PortFailed ? EchoVerdict::Wait : judge.startRead(read);
        }
        if (verdict == EchoVerdict::Turn)
            turnPage(key);
        else if (!PortFailed && judge.emptiesBeforeProbe())
            PurgeComReceive();
    }

    ++sequenceNumber;
    if (sequenceNumber > 9)
        sequenceNumber = 1;

    unsigned char digit = 0;
    if (probing && !PortFailed) {
        WriteComMessage(QByteArray::number(sequenceNumber));
        digit = static_cast<unsigned char>('0' + sequenceNumber);
    }
    judge.probeSent(digit);

    if (probing && !PortFailed && judge.endReadWanted()) {
        const LineRead read = takeRead();
        previousEcho = read.byte;
        if (!PortFailed && judge.endRead(read) == EchoVerdict::Turn)
            turnPage(key);
    }
    logLineChange();
}

void setTicksSinceTurnForTesting(std::int32_t ticks)
{
    ticksSinceTurn = ticks;
}

void setEchoJudgeForTesting(EchoJudge *judge)
{
    judgeForTesting = judge;
}
