#include "ui/main_window.h"

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/key_injection.h"
#include "store/settings.h"

#include <QTimer>

namespace {

// Timer1 as the link sees it.
class WindowTimer final : public TickTimerControl
{
public:
    void stopTicks() override
    {
        if (Form1 && Form1->Timer1)
            Form1->Timer1->stop();
    }
    void enableTicks() override
    {
        if (Form1 && Form1->Timer1 && !Form1->Timer1->isActive())
            Form1->Timer1->start();
    }
};

// The page-turn key as injected user input.
class InjectedKey final : public PageTurnKey
{
public:
    void pressPageDown() override { injectPageDownKey(); }
};

WindowTimer windowTimer;
InjectedKey injectedKey;

void choosePort(char digit)
{
    ChooseComPort(digit);
    // Remembered whether or not the port opened, so the next start tries it again.
    SaveSettingLine(1, QByteArray(1, digit));
}

} // namespace

void TForm1::Com11Click(QObject *)
{
    choosePort('1');
}

void TForm1::COM21Click(QObject *)
{
    choosePort('2');
}

void TForm1::COM31Click(QObject *)
{
    choosePort('3');
}

void TForm1::COM41Click(QObject *)
{
    choosePort('4');
}

// The port stays held: switching off only stops probes and reads.
void TForm1::NOCOMSWITCH1Click(QObject *)
{
    chooseNoPort();
    SaveSettingLine(1, QByteArrayLiteral("0"));
}

void TForm1::Timer1Timer(QObject *)
{
    PageTurnTick(injectedKey);
}

void TForm1::FormClose(QObject *)
{
    CloseComPort();
}

// Gives the foot-switch link the window's timer, which a failed read stops
// and a port choice starts again.
void TForm1::AttachFootSwitch()
{
    setLinkTimer(&windowTimer);
}

// Opens the chosen port and sends the start-up probe.
void TForm1::StartUpPortStep()
{
    PageTurnStartUp();
}
