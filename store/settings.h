#pragma once

#include "store/line_list.h"

// The settings: line 1 port digit, line 2 switch delay in seconds, line 3 the
// index of the last chosen song; lines beyond the third are kept as they are.
extern LineList SettingsList;
