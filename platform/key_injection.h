#pragma once

class QWidget;

// The two page-turn keys.
enum class PageKey { Down, Up };

// Presses and releases the page key with XTest into the X server's input, as
// a real keyboard would: it reaches whatever window has the keyboard, another
// program's included, and counts as the user's input there. False, with
// nothing sent, where the application is not on an X display with XTest.
// The key never stays down.
bool injectPageKeyThroughXTest(PageKey key);

// Delivers one press and release of the page key to this widget alone, from
// the event loop, whether or not it has the keyboard focus and whichever
// window of the application is active; the focus stays where it is.
void sendPageKeyTo(QWidget *target, PageKey key);
