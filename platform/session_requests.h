#pragma once

// The end-of-gig requests of the Escape key. Neither call waits for the bus:
// each request joins a queue worked through on the event loop, so a hung bus
// never holds the window. Requests leave in the order they were asked for,
// each one only after the one before has been handed to its bus. A call that
// fails is logged; nothing else depends on the results.

// Asks the desktop session manager to log the user off, without a
// confirmation dialog and without forcing (GNOME, else KDE, else Xfce).
void requestLogOff();

// Asks logind to power the machine off, non-interactively.
void requestPowerOff();

// True while requests asked for have not all been handed to their bus yet.
bool sessionRequestsPending();
