#pragma once

// Keeps the screen on while Chordlamp runs: page turns sent straight to the
// pane are no input to the desktop, so nothing else would keep it awake on
// stage. Asks the desktop (org.freedesktop.ScreenSaver.Inhibit on the
// session bus) and, on X11, the X server's own screen saver (suspended, so a
// bare window manager does not blank either). Where either is missing or
// refuses, the program goes on as before; each is logged once. Neither
// waits for the bus.
void keepScreenAwake();

// Gives both back: the desktop's inhibition is released (waiting a moment
// for the bus at most) and the X server's saver runs again.
void releaseScreenAwake();
