#pragma once

// True when the X server of this application holds Page Down down
// (XQueryKeymap); false when it is up or there is no X display.
bool pageDownHeldOnDisplay();


// Presses the key with this X keysym with XTest and holds it down for
// `milliseconds` while the application's events are processed, so the X
// server's auto-repeat reaches the application, then releases it. False,
// with nothing sent, when there is no X display or no key gives the keysym.
bool holdKeyThroughXTest(unsigned long keysym, int milliseconds);

// The state of the X server's own screen saver: true while it is on
// (blanking), from XScreenSaverQueryInfo on a connection of its own.
bool xScreenSaverOn();
