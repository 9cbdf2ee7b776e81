#include "footswitch/page_turn.h"

#include "footswitch/serial_link.h"

namespace {

// Start values: a 3 s delay, counted out already so the first tick probes.
constexpr std::int32_t StartSwitchDelayTicks = 30;
constexpr std::int32_t StartTicksSinceTurn = 50;
constexpr unsigned char StartEcho = '0';

} // namespace

std::int32_t SwitchDelayTicks = StartSwitchDelayTicks;
std::int32_t TicksSinceTurn = StartTicksSinceTurn;
std::int32_t SequenceNumber = 0;
unsigned char CurrentEcho = StartEcho;
unsigned char PreviousEcho = StartEcho;
bool LastTickCounted = false;

namespace {

// One read of the echo: the byte it took, or 0 when it took none. The byte a
// read leaves in the buffer is history, not an echo: judging it again would
// let an old digit decide whether a probe came back now.
unsigned char takeEcho()
{
    const unsigned char byte = ReadComByte();
    return BytesRead ? byte : 0;
}

void turnPage(PageTurnKey &key)
{
    key.pressPageDown();
    // Forget the echo that turned the page, so the next press's first echo
    // differs whatever digit it carries, and an idle line compares 0 with 0.
    PreviousEcho = 0;
    CurrentEcho = 0;
    forgetLastByte();
    SequenceNumber = 0;
    PurgeComQueues();
    TicksSinceTurn = 0;
}

} // namespace

void setSwitchDelaySeconds(int seconds)
{
    SwitchDelayTicks = 10 * seconds;
}

void PageTurnStartUp()
{
    StartUpPortOpen();
    PreviousEcho = '5';
}

void resetPageTurn()
{
    SwitchDelayTicks = StartSwitchDelayTicks;
    TicksSinceTurn = StartTicksSinceTurn;
    SequenceNumber = 0;
    CurrentEcho = StartEcho;
    PreviousEcho = StartEcho;
    LastTickCounted = false;
}

void PageTurnTick(PageTurnKey &key)
{
    if (PortFailed)
        return;
    if (!ComHandle.held())
        return;
    if (TicksSinceTurn < SwitchDelayTicks) {
        ++TicksSinceTurn;
        LastTickCounted = true;
        return;
    }
    // Echoes that came in while the detector was deaf belong to a press that
    // has been answered (or ended) already: they must not turn a page now.
    if (LastTickCounted) {
        LastTickCounted = false;
        PurgeComReceive();
    }

    if (!PortFailed && PortDigit != '0')
        CurrentEcho = takeEcho();

    bool turned = false;
    if (CurrentEcho != PreviousEcho && CurrentEcho != 0 && ComHandle.held()) {
        turnPage(key);
        turned = true;
    }

    ++SequenceNumber;
    if (SequenceNumber > 9)
        SequenceNumber = 1;

    if (ComHandle.held() && PortDigit != '0')
        WriteComMessage(QByteArray::number(SequenceNumber));

    // A fast adapter hands the echo of the probe just sent to this read; a
    // tick held up after its probe does the same with a slow one. Whichever
    // read takes a probe's digit turns the page, once per tick.
    if (!PortFailed && PortDigit != '0') {
        PreviousEcho = takeEcho();
        if (!turned && PreviousEcho != 0 && ComHandle.held())
            turnPage(key);
    }
}
