#pragma once

// Delivers one Page Down press and its release as user input: through XTest
// into the X server's input when the application runs on an X display (it
// reaches whatever has the focus, a dialog included), else to the
// application's focus widget; when no window of the application is active
// (another program's window has the keyboard, or the compositor gives no
// window the keyboard), to the main window's focused control. The key never
// stays down.
void injectPageDownKey();

// True when the last injectPageDownKey() went through XTest.
bool lastPageDownWentThroughXTest();
