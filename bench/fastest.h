#ifndef MARSBASE_BENCH_FASTEST_H
#define MARSBASE_BENCH_FASTEST_H

#include <algorithm>
#include <vector>

// The fastest of a benchmark's repetitions: on a shared machine the least
// disturbed one, reported beside the median as the aggregate "min".
inline double fastest(const std::vector<double>& runs) {
    return runs.empty() ? 0.0 : *std::min_element(runs.begin(), runs.end());
}

#endif
