#include "platform/x11_display.h"

#include <QGuiApplication>

// X11 headers last: they define KeyPress, None and friends.
#include <X11/Xlib.h>

_XDisplay *applicationXDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}
