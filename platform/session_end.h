#pragma once

// When the desktop session ends (the session manager or the system sends
// SIGTERM or SIGHUP), the program agrees: the event loop ends with exit code 0
// and the window's close handler does not run. Call once, after the
// application object exists.
void watchForSessionEnd();
