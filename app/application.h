#pragma once

// The argument only the desktop menu's entry passes: the library and the
// settings then live in their own folder under the user's configuration
// folder instead of the folder the program starts in (the menu starts it in
// the home folder, where they would lie loose).
inline constexpr char FromMenuArgument[] = "--from-menu";

// True when the arguments after the program's name hold FromMenuArgument.
bool startedFromMenu(int argc, char **argv);

// The program: creates the application object, initialises the module,
// builds and shows the main window and runs the event loop until the window
// closes or the desktop session ends. Always returns 0.
int runChordlamp(int argc, char **argv);
