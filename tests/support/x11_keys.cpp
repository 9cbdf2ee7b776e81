/*
 * Reads key and screen saver state from the X server itself and sends it a timed key press. The
 * key functions borrow the application's connection, which they leave open; the screen saver query
 * opens and closes its own.
 */
#include "x11_keys.h"

#include "platform/x11_display.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>

// X11 headers last: they define KeyPress, None and friends.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

bool pageDownHeldOnDisplay()
{
    Display *display = applicationXDisplay();
    if (!display)
        return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    const KeyCode code = XKeysymToKeycode(display, XK_Next);
    // The keymap holds one bit per keycode: keycode 117, for example, is bit 5 of byte 14. Code 0
    // means no key gives the keysym.
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

bool holdKeyThroughXTest(unsigned long keysym, int milliseconds)
{
    Display *display = applicationXDisplay();
    if (!display)
        return false;
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    // Flushed at once, so the press does not wait in Xlib's buffer while the hold time runs.
    XFlush(display);
    QDeadlineTimer held(milliseconds);
    while (!held.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return true;
}

bool xScreenSaverOn()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    bool on = false;
    // False also covers a failed query, not just a saver that is off.
    if (info && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        on = info->state == ScreenSaverOn;
    XFree(info);
    XCloseDisplay(display);
    return on;
}
