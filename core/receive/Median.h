#pragma once
// The median of a few values, reordering them: the lower of the two middle
// ones when their count is even; 0 when there are none.

#include <algorithm>
#include <vector>

namespace telvane {

inline double medianOf(std::vector<double>& values) {
    if (values.empty())
        return 0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace telvane
