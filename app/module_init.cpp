/*
 * Resets the state of the store, foot-switch and layout modules at start, installs runGuarded() as
 * the window's handler guard, and clears the base folder at exit.
 */
#include "app/module_init.h"

#include "app/failure_guard.h"

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "store/base_dir.h"
#include "store/settings.h"
#include "store/song_library.h"
#include "ui/handler_guard.h"
#include "ui/layout_scaler.h"

void initializeModule()
{
    resetSongLibrary();
    resetSettings();
    resetBaseDir();
    resetSerialLink();
    resetPageTurn();
    resetPreviousWidth();
    setHandlerGuard(&runGuarded);
}

void finalizeModule()
{
    clearBaseDir();
}
