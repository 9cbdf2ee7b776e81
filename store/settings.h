#pragma once

#include "store/line_list.h"

#include <cstdint>
#include <optional>

// The settings: line 1 port digit, line 2 switch delay in seconds, line 3 the
// index of the last chosen song; lines beyond the third are kept as they are.
// Read-only outside settings.cpp: the functions below change it.
extern const LineList &SettingsList;

// Replaces line number `line` (1, 2 or 3) of SettingsList and rewrites
// cfg.cfg from the whole list. Throws "List index out of bounds (%d)" when
// the list has no such line (nothing written), or the file's write failures.
void SaveSettingLine(int line, const QByteArray &text);

// BaseDir + "cfg.cfg".
QByteArray settingsFilePath();

// Reads cfg.cfg into SettingsList, or the defaults "1", "3", "0" when it is
// missing (nothing written). True when the file exists. Throws "Cannot open
// file %s".
bool readSettings();

// Line 1 as a port digit when it is "0".."4"; none for other text. Throws
// "List index out of bounds (0)" when the list has no line 1.
std::optional<char> settingsPortDigit();

// Line 2 as the switch delay in seconds when it is "1".."5"; none for other
// text. Throws "List index out of bounds (1)" when the list has no line 2.
std::optional<int> settingsSwitchDelaySeconds();

// Line 3 as the index of the last chosen song. Throws "List index out of
// bounds (2)" or "'%s' is not a valid integer value".
std::int32_t lastSongIndex();

// Text to a 32-bit integer: leading blanks, one sign, decimal digits or
// hexadecimal after "$", "x" or "0x", nothing after them; empty when the text
// is not such a number or does not fit in 32 bits.
std::optional<std::int32_t> parseInteger(const QByteArray &text);

// Empties SettingsList, as at start-up.
void resetSettings();
