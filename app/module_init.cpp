#include "app/module_init.h"

#include "footswitch/serial_link.h"
#include "store/base_dir.h"
#include "store/settings.h"
#include "store/song_library.h"

#include <algorithm>

void initializeModule()
{
    SongList.clear();
    SettingsList.clear();
    BaseDir = currentDirectory();
    std::fill(std::begin(RxBuffer), std::end(RxBuffer), 0);
}

void finalizeModule()
{
    BaseDir.clear();
}
