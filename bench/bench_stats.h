#pragma once

#include <algorithm>
#include <vector>

// The median and the 95th and 99th percentiles of a set of samples (nearest
// rank); all -1 when there are none.
struct Spread
{
    double median = -1;
    double p95 = -1;
    double p99 = -1;
};

inline Spread spreadOf(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * (samples.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), at(0.99)};
}
