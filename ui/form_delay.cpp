#include "ui/main_window.h"

void TForm1::N1Sec1Click(QObject *)
{
}

void TForm1::N2Sec1Click(QObject *)
{
}

void TForm1::N3Sec1Click(QObject *)
{
}

void TForm1::N4Sec1Click(QObject *)
{
}

void TForm1::N5Sec1Click(QObject *)
{
}
