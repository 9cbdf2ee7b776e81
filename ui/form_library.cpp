#include "ui/main_window.h"

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "store/settings.h"
#include "ui/song_selector.h"

void TForm1::AddToLibrary1Click(QObject *)
{
}

void TForm1::ComboBox1Click(QObject *)
{
}

void TForm1::Save1Click(QObject *)
{
}

// Loads songlist.ini into SongList and the selector, when the file exists.
void TForm1::LibraryLoad()
{
}

// Reads cfg.cfg into SettingsList (or its defaults); true when the last song
// is to be restored.
bool TForm1::SettingsRead()
{
    const bool exists = readSettings(PortDigit, SwitchDelayTicks);
    return exists && ComboBox1->count() > 0;
}

// Selects and loads the song named by settings line 3.
void TForm1::SongRestore()
{
}
