/*
 * Keeps the settings in memory as raw lines and interprets a line only when it is asked for.
 * readSettings fills the list and has to run before the getters and SaveSettingLine, which throw
 * for a line the list does not have. Port and delay match exact text only, while the song index
 * goes through parseInteger. Changing one line rewrites the whole file from the list.
 */
#include "store/settings.h"

#include "base/failure.h"
#include "store/base_dir.h"
#include "store/file_access.h"

#include <limits>

namespace {

// The writable storage behind the read-only SettingsList.
LineList settingsList;

} // namespace

const LineList &SettingsList = settingsList;

namespace {

const QByteArray SettingsFileName = QByteArrayLiteral("cfg.cfg");

// Gives -1 for a character that is no digit in base: 'a' is 10 in base 16 but -1 in base 10.
int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

} // namespace

QByteArray settingsFilePath()
{
    return BaseDir + SettingsFileName;
}

std::optional<std::int32_t> parseInteger(const QByteArray &text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < size && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < size && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < size && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "$", is no number, and neither is
    // empty text.
    if (i == size)
        return std::nullopt;
    // Decimal numbers must fit the signed range; hexadecimal ones may use all
    // 32 bits, as a bit pattern.
    const std::uint64_t limit = base == 16 ? std::numeric_limits<std::uint32_t>::max()
                                           : std::uint64_t(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
    // 64 bits leave room for the step past the limit: value is at most 0xFFFFFFFF before it is
    // multiplied, so the check sees the true result, not a wrapped one.
    std::uint64_t value = 0;
    for (; i < size; ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    // Negation wraps modulo 2^32: "-1" gives 0xFFFFFFFF, which is -1 once signed, and "$FFFFFFFF"
    // ends as -1 too.
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<std::int32_t>(bits);
}

bool readSettings()
{
    const QByteArray path = settingsFilePath();
    if (!fileExists(path)) {
        settingsList = {"1", "3", "0"};
        return false;
    }
    settingsList = readLineList(path);
    return true;
}

std::optional<char> settingsPortDigit()
{
    if (settingsList.isEmpty())
        throw Failure::listIndexOutOfBounds(0);
    // The whole line must match, so "01" or " 1" names no port.
    for (const char *port : {"0", "1", "2", "3", "4"}) {
        if (settingsList.at(0) == port)
            return port[0];
    }
    return std::nullopt;
}

std::optional<int> settingsSwitchDelaySeconds()
{
    if (settingsList.size() < 2)
        throw Failure::listIndexOutOfBounds(1);
    for (const char *seconds : {"1", "2", "3", "4", "5"}) {
        if (settingsList.at(1) == seconds)
            return seconds[0] - '0';
    }
    return std::nullopt;
}

std::int32_t lastSongIndex()
{
    if (settingsList.size() < 3)
        throw Failure::listIndexOutOfBounds(2);
    const QByteArray &text = settingsList.at(2);
    const std::optional<std::int32_t> index = parseInteger(text);
    if (!index)
        throw Failure::notAnInteger(QString::fromUtf8(text));
    return *index;
}

void SaveSettingLine(int line, const QByteArray &text)
{
    const int position = line - 1;
    if (position < 0 || position >= settingsList.size())
        throw Failure::listIndexOutOfBounds(position);
    settingsList[position] = text;
    writeLineList(settingsFilePath(), settingsList);
}

void resetSettings()
{
    settingsList.clear();
}
