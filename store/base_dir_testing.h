#pragma once

#include <QByteArray>

// What tests and benches may set beyond what the program's own operations in
// base_dir.h set. The program never calls this.

// Sets BaseDir to `dir` as given, as if the program had started there
// (not the menu's folder): lets a test try the separator rule on any name.
void setBaseDirForTesting(const QByteArray &dir);
