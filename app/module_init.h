#pragma once

// Creates the program's module state before the main window: empties the
// song and settings lists, captures the current directory as BaseDir and
// zeroes the receive buffer.
void initializeModule();

// Releases what module initialisation made that is released at exit (BaseDir).
void finalizeModule();
