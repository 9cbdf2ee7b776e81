#include "ui/main_window.h"

void TForm1::Com11Click(QObject *)
{
}

void TForm1::COM21Click(QObject *)
{
}

void TForm1::COM31Click(QObject *)
{
}

void TForm1::COM41Click(QObject *)
{
}

void TForm1::NOCOMSWITCH1Click(QObject *)
{
}

void TForm1::Timer1Timer(QObject *)
{
}

void TForm1::FormClose(QObject *)
{
}

// Opens the chosen port and sends the start-up probe.
void TForm1::StartUpPortStep()
{
}
