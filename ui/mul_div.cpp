#include "ui/mul_div.h"

#include <limits>

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (c == 0)
        return -1;
    std::int64_t numerator = a;
    std::int64_t divisor = c;
    if (divisor < 0) {
        numerator = -numerator;
        divisor = -divisor;
    }
    const std::int64_t product = numerator * b;
    const std::int64_t half = divisor / 2;
    // Division truncates towards zero, so moving the product half a divisor
    // away from zero first rounds an exact half away from zero.
    const std::int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(result);
}
