/*
 * Checks that the X server offers screen saver extension 1.1, the first with XScreenSaverSuspend,
 * before sending it the request.
 */
#include "platform/screen_awake_x11.h"
#include "platform/x11_display.h"


// X11 headers last: they define KeyPress, None and friends.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

bool suspendXScreenSaver(bool suspend)
{
    Display *display = applicationXDisplay();
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)
        || !XScreenSaverQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 1))
        return false;
    XScreenSaverSuspend(display, suspend ? True : False);
    // Xlib buffers requests, and this one has no reply to wait for, so it is pushed out now.
    XFlush(display);
    return true;
}
