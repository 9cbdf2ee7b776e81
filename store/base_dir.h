#pragma once

#include <QByteArray>

// The process's current directory at start-up, as raw bytes; FormCreate
// appends one "/" so that each persistence file is BaseDir + its name. Empty
// when the start folder could not be named: the files are then plain names,
// looked up in whatever the current directory is. Read-only outside
// base_dir.cpp: the functions below set it.
extern const QByteArray &BaseDir;

// The current directory as the system reports it (no trailing "/" except for
// "/"); empty when the system cannot name it, e.g. after it was deleted.
QByteArray currentDirectory();

// Sets BaseDir to the current directory, as at start-up.
void resetBaseDir();

// Empties BaseDir, at exit.
void clearBaseDir();

// Appends one "/" unless BaseDir already ends with one ("/" stays "/") or is
// empty (it stays empty).
void appendBaseDirSeparator();

// The folder the program keeps its files in when started from the desktop
// menu: "chordlamp" in $XDG_CONFIG_HOME, or in ~/.config when that is unset,
// empty or not an absolute path. No trailing "/".
QByteArray menuBaseDir();

// Sets BaseDir to menuBaseDir(), creating the folder and any missing parent
// (private to the user, 0700) when it does not exist. When it cannot be
// created, BaseDir names it all the same: a write then fails and shows why,
// rather than putting the files anywhere else.
void useMenuBaseDir();

// True when BaseDir is the menu's folder rather than the start folder.
bool baseDirIsMenuFolder();
