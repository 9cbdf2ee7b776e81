#include "x11_key_chord.h"
#include "platform/x11_display.h"

#include <QGuiApplication>
#include <QTest>

#include <vector>

// X11 headers last: they define KeyPress, None and friends.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

bool pressChordThroughXTest(std::initializer_list<unsigned long> keysyms, int releaseAfterMs)
{
    Display *display = applicationXDisplay();
    if (!display)
        return false;
    std::vector<KeyCode> codes;
    for (unsigned long keysym : keysyms) {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        if (code == 0)
            return false;
        codes.push_back(code);
    }
    for (KeyCode code : codes)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    // XTest's delay holds back the first release (and so the ones queued
    // behind it) in the server.
    unsigned long delay = releaseAfterMs > 0 ? static_cast<unsigned long>(releaseAfterMs) : CurrentTime;
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, delay);
        delay = CurrentTime;
    }
    XFlush(display);
    return true;
}

bool pressChordsThroughXTest(std::initializer_list<std::initializer_list<unsigned long>> chords)
{
    for (auto chord : chords) {
        if (!pressChordThroughXTest(chord))
            return false;
        // Each key reaches the program, and a menu it opens shows, before the next.
        QTest::qWait(150);
    }
    return true;
}
