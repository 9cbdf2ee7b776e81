#include "ui/main_window.h"

void TForm1::Help1Click(QObject *)
{
}

void TForm1::Contact1Click(QObject *)
{
}
