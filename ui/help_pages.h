#pragma once

#include <QString>
#include <QStringList>

// Where questions and comments about the program go; the contact line ends with it.
inline constexpr char ContactAddress[] = "contact@chordlamp.invalid";

// The nine lines of the help page, in order; the even lines hold one space each.
QStringList helpPageLines();

// The contact line: the invitation followed directly by ContactAddress.
QString contactLine();
