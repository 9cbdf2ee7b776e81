#pragma once

// The application's own connection to its X display, as Xlib's Display
// (struct _XDisplay, so that this header needs no X11 header: those define
// KeyPress, None and friends). Null when the application is not on X11
// (xcb) or has no display, as under the offscreen platform, whose X11
// native interface hands out a null display.
struct _XDisplay;
_XDisplay *applicationXDisplay();
