#pragma once

class QWidget;

// Delivers one Page Down press and its release as user input: through XTest
// into the X server's input when the application runs on an X display (it
// reaches whatever has the focus, a dialog included), else to the
// application's focus widget; when no window of the application is active
// (another program's window has the keyboard, or the compositor gives no
// window the keyboard), to the main window's focused control. The key never
// stays down.
void injectPageDownKey();

// Delivers one Page Down press and its release to this widget alone, from
// the event loop, whether or not it has the keyboard focus; the focus stays
// where it is.
void sendPageDownTo(QWidget *target);

// True when the last injectPageDownKey() went through XTest.
bool lastPageDownWentThroughXTest();
