#include "x11_keys.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>

bool pageDownHeldOnDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    const KeyCode code = XKeysymToKeycode(display, XK_Next);
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}
