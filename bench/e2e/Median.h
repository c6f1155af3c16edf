// The median of a benchmark's per-round figures: a round that a disk or a neighbour
// slowed down does not move it as it moves the totals.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace benche2e {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace benche2e
