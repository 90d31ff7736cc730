#pragma once
// Order statistics of a benchmark's samples.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tq580::bench {

// The nearest-rank percentile `p` (0-1) of `values`; NaN when there are none.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::min(index == 0 ? 0 : index - 1, values.size() - 1)];
}

} // namespace tq580::bench
