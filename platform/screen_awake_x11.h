#pragma once

// Suspends (true) or resumes (false) the X server's screen saver and its
// display power management for this client, on the application's X display.
// False when the application is not on X11 or the server lacks the
// screen saver extension (version 1.1).
bool suspendXScreenSaver(bool suspend);
