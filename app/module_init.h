#pragma once

// Puts every module's state at its start values before the main window:
// empty song and settings lists, BaseDir captured from the current directory,
// the foot-switch link and detector as at process start, the layout's width; and
// installs the failure guard the window runs every handler through.
void initializeModule();

// Releases what module initialisation made that is released at exit (BaseDir).
void finalizeModule();
