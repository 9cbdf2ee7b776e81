#include "store/line_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Reads arbitrary bytes as a line-list file and checks that its entries hold
// no line break or NUL and survive a write and a second read unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const LineList lines = parseLineList(bytes);
    for (const QByteArray &line : lines) {
        if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
            std::abort();
    }
    if (parseLineList(formatLineList(lines)) != lines)
        std::abort();
    return 0;
}
