#include "footswitch/page_turn.h"

#include "footswitch/serial_link.h"

std::int32_t SwitchDelayTicks = 30;
std::int32_t TicksSinceTurn = 50;
std::int32_t SequenceNumber = 0;
unsigned char CurrentEcho = '0';
unsigned char PreviousEcho = '0';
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
    RxBuffer[0] = 0;
    SequenceNumber = 0;
    PurgeComQueues();
    TicksSinceTurn = 0;
}

} // namespace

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
