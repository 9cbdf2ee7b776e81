#include "footswitch/page_turn.h"

#include "footswitch/serial_link.h"

std::int32_t SwitchDelayTicks = 30;
std::int32_t TicksSinceTurn = 50;
std::int32_t SequenceNumber = 0;
unsigned char CurrentEcho = '0';
unsigned char PreviousEcho = '0';
bool LastTickCounted = false;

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
        CurrentEcho = ReadComByte();

    if (CurrentEcho != PreviousEcho && CurrentEcho != 0 && ComHandle.held()) {
        key.pressPageDown();
        // Forget the echo that turned the page, so the next press's first
        // echo differs whatever digit it carries, and an idle line compares
        // 0 with 0.
        PreviousEcho = 0;
        CurrentEcho = 0;
        RxBuffer[0] = 0;
        SequenceNumber = 0;
        PurgeComQueues();
        TicksSinceTurn = 0;
    }

    ++SequenceNumber;
    if (SequenceNumber > 9)
        SequenceNumber = 1;

    if (ComHandle.held() && PortDigit != '0')
        WriteComMessage(QByteArray::number(SequenceNumber));

    if (!PortFailed && PortDigit != '0')
        PreviousEcho = ReadComByte();
}
