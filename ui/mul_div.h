#pragma once

#include <cstdint>

// a * b / c with the product formed in 64 bits, rounded to the nearest
// integer with an exact half rounded away from zero. Returns -1 when c is 0
// or the result does not fit in 32 signed bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);
