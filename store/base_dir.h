#pragma once

#include <QByteArray>

// The process's current directory at start-up, as raw bytes; FormCreate
// appends one "/" so that each persistence file is BaseDir + its name. Empty
// when the start folder could not be named: the files are then plain names,
// looked up in whatever the current directory is.
extern QByteArray BaseDir;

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
