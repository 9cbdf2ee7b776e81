#pragma once

#include <QString>
#include <functional>

// The application title: the executable's file name without its folder, cut
// at its first ".", every character after the first in lower case.
QString applicationTitleFor(const QString &executablePath);

// The title of this process, from its own executable.
QString applicationTitle();

// The error display's text: a "." is appended when the message is not empty
// and its last character's code is above that of ".".
QString errorDisplayText(const QString &message);

// The error display: modal box captioned with the title, error icon, one OK.
void showErrorDisplay(const QString &message);

// The plain message box: modal, centred on the screen, no icon, one "OK"
// button answering Enter and Escape. A message that fits in half the screen
// width stays on one line; a longer one wraps at half the screen width. The
// box is at least captionWidth() of its caption wide.
void showPlainMessage(const QString &message);

// The width a window needs so that a title bar shows this caption whole.
int captionWidth(const QString &caption);

enum class MessageKind { ErrorDisplay, PlainMessage };

// Replaces both boxes by a recorder (tests drive the program without modal
// loops); an empty function restores the real boxes.
void setMessagePresenter(std::function<void(MessageKind, const QString &)> presenter);
