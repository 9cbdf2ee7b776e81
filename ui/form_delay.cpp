#include "ui/main_window.h"

#include "footswitch/page_turn.h"
#include "store/settings.h"

namespace {

// Sets the switch delay first, then writes it to settings line 2; the delay
// stays in force even when the write fails.
void chooseSwitchDelay(int seconds)
{
    setSwitchDelaySeconds(seconds);
    SaveSettingLine(2, QByteArray::number(seconds));
}

} // namespace

void TForm1::N1Sec1Click(QObject *)
{
    chooseSwitchDelay(1);
}

void TForm1::N2Sec1Click(QObject *)
{
    chooseSwitchDelay(2);
}

void TForm1::N3Sec1Click(QObject *)
{
    chooseSwitchDelay(3);
}

void TForm1::N4Sec1Click(QObject *)
{
    chooseSwitchDelay(4);
}

void TForm1::N5Sec1Click(QObject *)
{
    chooseSwitchDelay(5);
}
