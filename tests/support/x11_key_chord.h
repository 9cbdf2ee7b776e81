#pragma once

#include <initializer_list>

// Presses the keys with these X keysyms (XK_Alt_L, XK_d...) in order with
// XTest on the application's X display, then releases them in reverse
// order, as a player holding Alt and tapping D does. False, with nothing
// sent, when the application is not on X11 or a keysym has no key.
bool pressChordThroughXTest(std::initializer_list<unsigned long> keysyms);

// One chord after another, each one a separate press and release, with the
// application's events processed in between.
bool pressChordsThroughXTest(std::initializer_list<std::initializer_list<unsigned long>> chords);
