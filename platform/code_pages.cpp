/*
 * Turns 8-bit code page text into UTF-16 appended to the caller's string, and Unicode back into
 * Windows-1252 bytes. decode() tries the cheap routes first: the built-in Windows-1252 table, a
 * plain copy for pure ASCII, Qt for UTF-8 (65001). The other pages go through iconv, and
 * Windows-1252 is the fallback when no converter opens. Converters are cached per thread, because
 * an iconv descriptor carries conversion state from call to call and cannot be shared.
 */
#include "platform/code_pages.h"

#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <iconv.h>

namespace {

// Bytes 0x80..0x9F of Windows-1252; the rest of the page is Latin-1. The five
// unassigned bytes map to the C1 controls of the same value, as Windows does.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct CodePageName
{
    int codePage;
    const char *iconvName;
};

// The code pages rich text files name, with the C library's names for them.
constexpr CodePageName iconvNames[] = {
    {437, "CP437"},    {737, "CP737"},    {775, "CP775"},    {850, "CP850"},
    {852, "CP852"},    {855, "CP855"},    {857, "CP857"},    {860, "CP860"},
    {861, "CP861"},    {862, "CP862"},    {863, "CP863"},    {864, "CP864"},
    {865, "CP865"},    {866, "CP866"},    {869, "CP869"},    {874, "CP874"},
    {932, "CP932"},    {936, "CP936"},    {949, "CP949"},    {950, "CP950"},
    {1250, "CP1250"},  {1251, "CP1251"},  {1253, "CP1253"},  {1254, "CP1254"},
    {1255, "CP1255"},  {1256, "CP1256"},  {1257, "CP1257"},  {1258, "CP1258"},
    {1361, "JOHAB"},   {10000, "MACINTOSH"}, {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"}, {20866, "KOI8-R"}, {21866, "KOI8-U"},
    {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28595, "ISO-8859-5"},
    {28597, "ISO-8859-7"}, {28605, "ISO-8859-15"}, {54936, "GB18030"},
};

constexpr int codePageCount = int(std::size(iconvNames));

// The index found here also selects the page's entry in both ConverterCache arrays. 1252 and 65001
// are not in the table and give -1; decode() handles both before it looks for a converter.
int slotFor(int codePage)
{
    for (int i = 0; i < codePageCount; ++i) {
        if (iconvNames[i].codePage == codePage)
            return i;
    }
    return -1;
}

// One converter per code page, opened on first use.
struct ConverterCache
{
    std::array<void *, codePageCount> handles{};
    // Tells a page not yet opened from one whose open failed, since both have a null handle. A
    // page iconv lacks thus costs one failed iconv_open per thread, not one per run of text.
    std::array<bool, codePageCount> tried{};
    ~ConverterCache()
    {
        for (void *handle : handles) {
            if (handle)
                iconv_close(static_cast<iconv_t>(handle));
        }
    }
};

// The explicit byte order matches QChar in memory, so iconv can write straight into a QString;
// plain "UTF-16" could put a byte order mark in front.
const char *utf16Name()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // pass as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

void appendAscii(QByteArrayView bytes, QString &out)
{
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    QChar *target = out.data() + start;
    for (char c : bytes)
        *target++ = QChar(char16_t(static_cast<unsigned char>(c)));
}

} // namespace

void decodeWindows1252(QByteArrayView bytes, QString &out)
{
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    QChar *target = out.data() + start;
    for (char c : bytes) {
        // Byte 0x93 takes entry 0x13 of the table, U+201C; 0xE9 lies above the table's range and
        // becomes U+00E9 directly.
        const auto byte = static_cast<unsigned char>(c);
        *target++ = QChar(byte >= 0x80 && byte < 0xA0 ? windows1252High[byte - 0x80] : char16_t(byte));
    }
}

// All or nothing: a character outside the page cuts out back to its old length and returns false,
// so no half-encoded text is left behind. Surrogates are not in the page, so text beyond U+FFFF
// fails too.
bool encodeWindows1252(QStringView text, QByteArray &out)
{
    const qsizetype start = out.size();
    out.reserve(start + text.size());
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            out.append(char(unit));
            continue;
        }
        // The position in the table is the byte's offset from 0x80: U+20AC is found at 0 and gives
        // 0x80, U+201C at 19 and gives 0x93. U+0080 is not in the table and fails.
        const auto found = std::find(std::begin(windows1252High), std::end(windows1252High), unit);
        if (found == std::end(windows1252High)) {
            out.truncate(start);
            return false;
        }
        out.append(char(0x80 + (found - std::begin(windows1252High))));
    }
    return true;
}

int codePageForCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;     // ANSI
    case 2: return 1252;     // symbol fonts: bytes index the font's own glyphs
    case 77: return 10000;   // Mac Roman
    case 128: return 932;    // Shift JIS
    case 129: return 949;    // Hangul
    case 130: return 1361;   // Johab
    case 134: return 936;    // GB 2312
    case 136: return 950;    // Big5
    case 161: return 1253;   // Greek
    case 162: return 1254;   // Turkish
    case 163: return 1258;   // Vietnamese
    case 177: return 1255;   // Hebrew
    case 178: return 1256;   // Arabic
    case 186: return 1257;   // Baltic
    case 204: return 1251;   // Cyrillic
    case 222: return 874;    // Thai
    case 238: return 1250;   // Eastern European
    case 254: return 437;    // PC 437
    case 255: return 850;    // OEM
    // No converter exists for 0, so decode() would read it as Windows-1252; the caller has to put
    // the document's page in its place first.
    default: return 0;       // default character set and unknown ones
    }
}

void *CodePageDecoder::converterFor(int codePage)
{
    const int slot = slotFor(codePage);
    if (slot < 0)
        return nullptr;
    thread_local ConverterCache cache;
    if (!cache.tried[slot]) {
        cache.tried[slot] = true;
        const iconv_t handle = iconv_open(utf16Name(), iconvNames[slot].iconvName);
        cache.handles[slot] = handle == iconv_t(-1) ? nullptr : handle;
    }
    return cache.handles[slot];
}

void CodePageDecoder::decode(int codePage, QByteArrayView bytes, QString &out)
{
    if (bytes.isEmpty())
        return;
    if (codePage == 1252) {
        decodeWindows1252(bytes, out);
        return;
    }
    // Every code page read here keeps ASCII as ASCII outside multi-byte
    // sequences, and a run without high bytes holds no such sequence.
    if (isAscii(bytes)) {
        appendAscii(bytes, out);
        return;
    }
    if (codePage == 65001) {
        out += QString::fromUtf8(bytes);
        return;
    }
    void *handle = converterFor(codePage);
    if (!handle) {
        decodeWindows1252(bytes, out);
        return;
    }
    decodeWithIconv(handle, bytes, out);
}

// Grows out to a worst-case size, lets iconv write into it, then cuts it to what was written. The
// CP932 bytes 0x41 0x81 get room for 2 * 2 + 8 = 12 units; 0x41 converts, the lone lead byte ends
// in EINVAL and one U+FFFD, and out ends up 2 units longer.
void CodePageDecoder::decodeWithIconv(void *handle, QByteArrayView bytes, QString &out)
{
    auto cd = static_cast<iconv_t>(handle);
    const qsizetype start = out.size();
    // Two UTF-16 units per byte covers every code page above; a little more
    // leaves room for the replacement characters.
    out.resize(start + 2 * bytes.size() + 8);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *target = reinterpret_cast<char *>(out.data() + start);
    size_t targetLeft = (size_t(out.size()) - size_t(start)) * sizeof(QChar);

    auto putReplacement = [&] {
        if (targetLeft >= sizeof(char16_t)) {
            const char16_t replacement = QChar::ReplacementCharacter;
            std::memcpy(target, &replacement, sizeof replacement);
            target += sizeof replacement;
            targetLeft -= sizeof replacement;
        }
    };

    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &target, &targetLeft) != size_t(-1))
            break;
        // An invalid sequence costs a single byte: the one after it is tried afresh and may start
        // a valid character.
        if (errno == EILSEQ) {
            putReplacement();
            ++in;
            --inLeft;
        } else if (errno == EINVAL) {
            // EINVAL means the input ends inside a multi-byte character. No more bytes will come,
            // so one replacement stands for the whole tail.
            putReplacement();
            break;
        } else {
            break;
        }
    }
    // Some converters hold back a last character in case a combining mark follows; this writes it
    // out, so it must come before the length is measured. The two calls also put the cached
    // descriptor back in its initial state for the next text.
    iconv(cd, nullptr, nullptr, &target, &targetLeft);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const auto written = (target - reinterpret_cast<char *>(out.data() + start)) / qsizetype(sizeof(QChar));
    out.resize(start + written);
}
