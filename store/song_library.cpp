#include "store/song_library.h"

LineList SongList;
