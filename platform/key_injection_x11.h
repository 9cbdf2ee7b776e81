#pragma once

// Presses and releases the key with this X keysym (XK_Next, XK_Escape...)
// with XTest on the application's X display, as a real keyboard would.
// False, with nothing sent, when the application is not on X11 (xcb) or has
// no display, the server lacks XTest, or no key gives the keysym.
bool clickKeyThroughXTest(unsigned long keysym);

// Presses and releases Page Down with XTest, as clickKeyThroughXTest does.
bool injectPageDownThroughXTest();
// Presses and releases Page Up with XTest, as clickKeyThroughXTest does.
bool injectPageUpThroughXTest();
