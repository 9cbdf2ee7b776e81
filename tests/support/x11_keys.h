#pragma once

// True when the X server of this application holds Page Down down
// (XQueryKeymap); false when it is up or there is no X display.
bool pageDownHeldOnDisplay();

// Presses and releases the key with this X keysym (XK_Escape, XK_Return...)
// through XTest, as a real keyboard would; false without an X display.
bool clickKeyThroughXTest(unsigned long keysym);
