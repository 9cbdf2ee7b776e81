#pragma once

// Delivers one Page Down press and its release as user input: through XTest
// into the X server's input when the application runs on an X display (it
// reaches whatever has the focus, a dialog included), else to the
// application's focus widget. The key never stays down.
void injectPageDownKey();

// True when the last injectPageDownKey() went through XTest.
bool lastPageDownWentThroughXTest();
