#pragma once

// Asks the desktop session manager to log the user off, without a
// confirmation dialog and without forcing (GNOME, else KDE, else Xfce).
// The result is not examined.
void requestLogOff();

// Asks logind to power the machine off, non-interactively. The result is not
// examined.
void requestPowerOff();
