#pragma once

// The program: creates the application object, initialises the module,
// builds and shows the main window and runs the event loop until the window
// closes or the desktop session ends. Always returns 0.
int runChordlamp(int argc, char **argv);
