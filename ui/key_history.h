#pragma once

#include "platform/x11_key_events.h"

#include <QHash>
#include <QObject>

class QKeyEvent;

// Follows every key press and release that reaches any window of the
// application, to tell a fresh press of a key from the repeats of a key held
// down. A held key's repeats come as presses flagged as auto-repeats, or
// (where Qt does not find the pair queued) as a release and a press with one
// time stamp; and a key pressed in one window (a message box that closes on
// it) sends its repeats to the next. A press is fresh only when it is not
// flagged, the key was up before it, and it does not follow the key's release
// at the same moment. On X11 "before it" is what the server sent: the
// release of a key whose press closed a menu or a box never reaches a
// widget, and the key would seem held until its next release.
class KeyHistory : public QObject
{
    Q_OBJECT
public:
    // Watches the application's key events while it lives.
    explicit KeyHistory(QObject *parent = nullptr);
    ~KeyHistory() override;

    // True when the last press of `key` the application saw was fresh.
    bool lastPressWasFresh(int key) const { return fresh_.value(key, true); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void note(const QKeyEvent *event, bool press);

    QHash<int, bool> down_;
    QHash<int, quint64> pressedAt_;
    QHash<int, quint64> releasedAt_;
    QHash<int, bool> fresh_;
    X11KeyEvents server_;
};
