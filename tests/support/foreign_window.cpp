/*
 * Opens a plain X11 window over a display connection of its own, gives it the keyboard focus and
 * counts the Page Down presses and releases that reach it. show comes first; the two counters then
 * read the queued events on demand and add them to running totals.
 */
#include "foreign_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

// X11 headers last: they define KeyPress, None and friends.
#include <X11/Xlib.h>
#include <X11/keysym.h>

ForeignWindow::~ForeignWindow()
{
    // Without a connection there is no window to destroy either.
    if (!display_)
        return;
    auto *display = static_cast<Display *>(display_);
    XDestroyWindow(display, window_);
    XCloseDisplay(display);
}

bool ForeignWindow::show(int x, int y)
{
    auto *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    display_ = display;
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 200, 40, 0, 0, 0xffffff);
    XStoreName(display, window_, "another program");
    XSelectInput(display, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(display, window_);
    XFlush(display);
    // Mapped, then focused: the focus may only go to a viewable window.
    QDeadlineTimer deadline(5000);
    bool mapped = false, focused = false;
    while (!(mapped && focused) && !deadline.hasExpired()) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                mapped = true;
                XSetInputFocus(display, window_, RevertToParent, CurrentTime);
                XFlush(display);
            } else if (event.type == FocusIn) {
                focused = true;
            }
        }
        // Keeps this program's own Qt events moving while the wait goes on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return mapped && focused;
}

void ForeignWindow::drain()
{
    auto *display = static_cast<Display *>(display_);
    if (!display)
        return;
    // Key events carry a key code, which depends on the keyboard map, so the keysym is translated
    // for this display first.
    const KeyCode pageDown = XKeysymToKeycode(display, XK_Next);
    // XNextEvent blocks on an empty queue, so XPending is asked before each read.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.keycode == pageDown)
            ++(event.type == KeyPress ? presses_ : releases_);
    }
}

int ForeignWindow::pageDownPresses()
{
    drain();
    return presses_;
}

int ForeignWindow::pageDownReleases()
{
    drain();
    return releases_;
}
