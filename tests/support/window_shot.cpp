// window-shot: waits until a top-level window with the given caption is
// viewable on the X display, saves a screenshot of the screen, prints the
// window's geometry and optionally asks the window to close.
//
//   window-shot --title "Chordlamp V1.0" [--out shot.png] [--timeout 30] [--close]
//
// Exit status: 0 found (and saved), 1 not found in time, 2 usage, no display
// or no screenshot saved.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x11_window_name.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

Window findWindow(Display *display, Window parent, const QByteArray &title, int depth)
{
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (x11WindowName(display, children[i]) == title)
            found = children[i];
        else if (depth > 0)
            found = findWindow(display, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// Saves the part of the screen the window covers (its frame included when a
// window manager draws one).
bool saveScreen(Display *display, const char *path, int left, int top, int width, int height)
{
    Window root = DefaultRootWindow(display);
    XWindowAttributes screen;
    XGetWindowAttributes(display, root, &screen);
    left = std::max(0, left);
    top = std::max(0, top);
    width = std::min(width, screen.width - left);
    height = std::min(height, screen.height - top);
    if (width <= 0 || height <= 0)
        return false;
    XImage *image = XGetImage(display, root, left, top, width, height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    QImage shot(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.setPixel(x, y, qRgb((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff));
        }
    XDestroyImage(image);
    return shot.save(QString::fromLocal8Bit(path));
}

void askToClose(Display *display, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

int main(int argc, char **argv)
{
    QByteArray title;
    const char *out = nullptr;
    double timeout = 30;
    bool close = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--title") && i + 1 < argc)
            title = argv[++i];
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--close"))
            close = true;
        else {
            std::fprintf(stderr, "usage: window-shot --title TITLE [--out FILE.png] [--timeout SECONDS] [--close]\n");
            return 2;
        }
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display || title.isEmpty()) {
        std::fprintf(stderr, "window-shot: no X display or no title\n");
        return 2;
    }
    // Other clients' windows (a window manager's own, a program's menus and
    // boxes) come and go while the tree is walked; Xlib's default handler
    // would end this program with status 1, the same as "not found".
    XSetErrorHandler(ignoreXErrors);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    Window window = 0;
    XWindowAttributes attributes;
    for (;;) {
        window = findWindow(display, DefaultRootWindow(display), title, 2);
        if (window) {
            // Give the window time to paint its first frame; a window that
            // was closed meanwhile is looked for again.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
                break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "window-shot: no window \"%s\" within %.0f s\n", title.constData(), timeout);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    std::printf("window %d %d %d %d\n", x, y, attributes.width, attributes.height);
    // The outermost ancestor below the root is the frame, when there is one.
    Window frame = window;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, frame, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    XWindowAttributes outer;
    XGetWindowAttributes(display, frame, &outer);
    int frameX = 0, frameY = 0;
    XTranslateCoordinates(display, frame, DefaultRootWindow(display), 0, 0, &frameX, &frameY, &child);
    if (out && !saveScreen(display, out, frameX, frameY, outer.width, outer.height)) {
        std::fprintf(stderr, "window-shot: could not save %s\n", out);
        return 2;
    }
    if (out)
        std::printf("screenshot %s\n", out);
    if (close)
        askToClose(display, window);
    XCloseDisplay(display);
    return 0;
}
