#pragma once

#include <QByteArray>

// The process's current directory at start-up, as raw bytes; FormCreate
// appends one "/" so that each persistence file is BaseDir + its name.
extern QByteArray BaseDir;

// The current directory as the system reports it (no trailing "/" except for "/").
QByteArray currentDirectory();

// Appends one "/" unless BaseDir already ends with one ("/" stays "/").
void appendBaseDirSeparator();
