#pragma once

#include "store/line_list.h"

// The settings: line 1 port digit, line 2 switch delay in seconds, line 3 the
// index of the last chosen song; lines beyond the third are kept as they are.
extern LineList SettingsList;

// Replaces line number `line` (1, 2 or 3) of SettingsList and rewrites
// cfg.cfg from the whole list. Throws "List index out of bounds (%d)" when
// the list has no such line (nothing written), or the file's write failures.
void SaveSettingLine(int line, const QByteArray &text);
