#include "ui/main_window.h"

void TForm1::AddToLibrary1Click(QObject *)
{
}

void TForm1::ComboBox1Click(QObject *)
{
}

void TForm1::Save1Click(QObject *)
{
}
