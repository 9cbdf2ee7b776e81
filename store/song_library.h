#pragma once

#include "store/line_list.h"

// The song library: one full lyric file path per entry, mirror of songlist.ini
// and of the song selector's items.
extern LineList SongList;
