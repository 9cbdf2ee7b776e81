#include "ui/layout_scaler.h"
#include "ui/main_window.h"

// Scales the window's contents from the previous width to the width it has now.
void TForm1::FormResize(QObject *)
{
    scaler_->rescale();
}
