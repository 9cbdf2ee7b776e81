#include "ui/main_window.h"

void TForm1::FormResize(QObject *)
{
}
