/*
 * Sends each page turn through XTest or to the pane, chosen afresh at every press.
 */
#include "ui/page_turn_route.h"

#include "platform/key_injection.h"
#include "ui/lyrics_pane.h"

#include <QApplication>

bool chordlampWindowActive()
{
    return QApplication::activeWindow() || QApplication::activePopupWidget() || QApplication::activeModalWidget();
}

void PageTurnRoute::pressPageDown()
{
    turn(true);
}

void PageTurnRoute::pressPageUp()
{
    turn(false);
}

void PageTurnRoute::turn(bool down)
{
    const PageKey key = down ? PageKey::Down : PageKey::Up;
    // The && keeps XTest untouched while a window here is active; a false result falls back to the
    // pane.
    wentThroughXTest_ = !chordlampWindowActive() && injectPageKeyThroughXTest(key);
    if (!wentThroughXTest_)
        sendPageKeyTo(pane_, key);
}
