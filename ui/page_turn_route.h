#pragma once

#include "footswitch/page_turn.h"

class LyricsPane;

// Where a page turn of the foot switch goes: the one place that decides.
// While any window of Chordlamp is active (the main window, its menus, the
// Font dialog, Add To Library's file dialog, a message box), the key is sent
// to the lyrics pane alone: a dialog never sees it, so a press never changes
// what the player is choosing there. While another program's window is
// active, the key goes out through XTest as the user's input, to that
// window. Where there is no X display (Wayland, offscreen), the pane gets it.
class PageTurnRoute final : public PageTurnKey
{
public:
    explicit PageTurnRoute(LyricsPane *pane) : pane_(pane) {}
    void pressPageDown() override;
    void pressPageUp() override;

    // True when the last turn went out through XTest.
    bool lastWentThroughXTest() const { return wentThroughXTest_; }

private:
    void turn(bool down);

    LyricsPane *pane_;
    bool wentThroughXTest_ = false;
};

// True while a window of this application is active: a top-level window, a
// modal dialog or an open menu.
bool chordlampWindowActive();
