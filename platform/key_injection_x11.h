#pragma once

// Presses and releases Page Down with XTest on the application's X display.
// False, with nothing sent, when the application is not on X11 (xcb) or has
// no display, or the server lacks XTest.
bool injectPageDownThroughXTest();
