#pragma once

// Include after the X11 headers.

#include <QByteArray>

// A top-level window's caption: its _NET_WM_NAME, else its WM_NAME.
inline QByteArray x11WindowName(Display *display, Window window)
{
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QByteArray name;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
        name = QByteArray(reinterpret_cast<char *>(data), int(count));
        XFree(data);
    }
    if (name.isEmpty()) {
        char *plain = nullptr;
        if (XFetchName(display, window, &plain) && plain) {
            name = plain;
            XFree(plain);
        }
    }
    return name;
}

// An X error handler for a program that walks other clients' windows. A
// window destroyed between XQueryTree and the next request about it gives
// BadWindow, and Xlib's default handler would end the program. With this one
// the failed request returns 0 and the window is passed over.
inline int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}
