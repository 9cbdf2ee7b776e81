#include "ui/main_window.h"

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/message_boxes.h"
#include "store/settings.h"
#include "ui/lyrics_pane.h"
#include "ui/page_turn_route.h"

#include <QTimer>

namespace {

// The window's timer as the link sees it, and where the link's failures are
// shown: a plain message box queued behind the tick or handler that failed,
// so no box's event loop runs inside a tick.
class WindowTimer final : public TickTimerControl, public LinkReports
{
public:
    explicit WindowTimer(QTimer *timer) : timer_(timer) {}
    void stopTicks() override { timer_->stop(); }
    void enableTicks() override
    {
        if (!timer_->isActive())
            timer_->start();
    }
    void reportPortFailure(const QString &message) override
    {
        QMetaObject::invokeMethod(timer_, [message] { showPlainMessage(message); }, Qt::QueuedConnection);
    }

private:
    QTimer *timer_;
};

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
    PageTurnTick(*pageTurnKey_);
}

void TForm1::FormClose(QObject *)
{
    CloseComPort();
}

// Gives the foot-switch link the window's timer, which a failed read stops
// and a port choice starts again, and where it reports a failed port; and
// the detector the injected key.
void TForm1::AttachFootSwitch()
{
    auto timer = std::make_unique<WindowTimer>(Timer1);
    setLinkTimer(timer.get());
    setLinkReports(timer.get());
    linkTimer_ = std::move(timer);
    pageTurnKey_ = std::make_unique<PageTurnRoute>(RichEdit1);
}

// Takes the window's timer back from the link, unless a later window has
// given the link its own.
void TForm1::DetachFootSwitch()
{
    releaseLinkTimer(linkTimer_.get());
    releaseLinkReports(static_cast<WindowTimer *>(linkTimer_.get()));
}

// Opens the chosen port and sends the start-up probe.
void TForm1::StartUpPortStep()
{
    PageTurnStartUp();
}
