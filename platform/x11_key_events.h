#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

// The key presses and releases the X server sends the application, in the
// order it sends them, to whichever of its windows they go. Qt drops a key
// event for a window it has already put away: when a key's press closes a
// menu or a message box and the computer is still busy with that as the
// finger lets go, the server sends the release to that window, and the
// widgets never see it. This record does. It watches while it lives, and
// sees nothing when the application is not on X11.
class X11KeyEvents
{
public:
    X11KeyEvents();
    ~X11KeyEvents();
    X11KeyEvents(const X11KeyEvents &) = delete;
    X11KeyEvents &operator=(const X11KeyEvents &) = delete;

    // What the server had sent of a key before one of its presses.
    struct Before
    {
        bool down = false;       // the key's last event was a press
        quint64 releasedAt = 0;  // its last release's time stamp; 0 if none
    };
    // For a press the server sent (the key code it carries, which Qt gives
    // as the key event's native scan code, and its time stamp): the key as
    // it was just before. Nothing when the server sent no such press lately
    // (a key the program made itself, another platform).
    std::optional<Before> beforePress(quint32 keyCode, quint64 timestamp) const;

    // Keys released while another program had the keyboard never reach the
    // application: none counts as down any more.
    void forgetDownKeys();

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};
