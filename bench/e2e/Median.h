// The median of a benchmark's per-round figures: a round that a disk or a neighbour
// slowed down does not move it as it moves the totals. Its spread is printed beside it,
// so that a reader sees when the rounds scatter too widely to settle a goal.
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

// Where the rounds lie: the quartiles (of 3 or 4 rounds, which have none to speak of, the
// lowest and the highest figure).
struct Spread {
    double low = 0, high = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n < 5) return {values.front(), values.back()};
    return {values[n / 4], values[(n * 3) / 4]};
}

}  // namespace benche2e
