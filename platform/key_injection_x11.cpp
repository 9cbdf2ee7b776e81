/*
 * Fakes a key click through the XTest extension. The keysym is first turned into a keycode of the
 * server's keyboard map, and each check that fails returns before an event is sent.
 */
#include "platform/key_injection_x11.h"
#include "platform/x11_display.h"

// X11 headers last: they define KeyPress, None and friends.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

bool clickKeyThroughXTest(unsigned long keysym)
{
    Display *display = applicationXDisplay();
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return false;
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    // Xlib queues requests on the client side; without the flush the click could wait there.
    XFlush(display);
    return true;
}

bool injectPageDownThroughXTest()
{
    return clickKeyThroughXTest(XK_Next);
}

bool injectPageUpThroughXTest()
{
    return clickKeyThroughXTest(XK_Prior);
}
