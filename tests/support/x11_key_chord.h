#pragma once

#include <initializer_list>

// Presses the keys with these X keysyms (XK_Alt_L, XK_d...) in order with
// XTest on the application's X display, then releases them in reverse
// order, as a player holding Alt and tapping D does. With `releaseAfterMs`,
// the server lets go of the keys that long after pressing them, whatever the
// application is doing by then, as a player's finger does (some 50 to 150 ms
// down); the application's own requests wait behind them in the server
// meanwhile. Without, the releases follow the presses at once. False, with
// nothing sent, when the application is not on X11 or a keysym has no key.
bool pressChordThroughXTest(std::initializer_list<unsigned long> keysyms, int releaseAfterMs = 0);

// One chord after another, each one a separate press and release, with the
// application's events processed in between.
bool pressChordsThroughXTest(std::initializer_list<std::initializer_list<unsigned long>> chords);
