#pragma once

// Bounds in sorted values for keys that come mostly in order (the mapped
// starts of an input, which a mapping keeps in order): each walks on from
// the last key's bound, and searches only when a key goes back or runs far
// ahead. The bounds are std::lower_bound's and std::upper_bound's.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sortedWalk {

// Values walked over before a search is cheaper.
inline constexpr int kLongestWalk = 8;

// The first position from `from` whose value is not before the key, when
// every value before `from` is: by `before(value, key)`.
template <typename Before>
std::size_t boundFrom(const std::vector<double> &sorted, double key, std::size_t from, Before before)
{
    if (from > sorted.size() || (from > 0 && !before(sorted[from - 1], key)))
        from = 0;
    else {
        for (int walked = 0; walked < kLongestWalk; ++walked, ++from) {
            if (from == sorted.size() || !before(sorted[from], key))
                return from;
        }
    }
    return std::size_t(std::partition_point(sorted.begin() + std::ptrdiff_t(from), sorted.end(),
                                            [&](double v) { return before(v, key); })
                       - sorted.begin());
}

// std::lower_bound(sorted, key), walking on from *at, which it updates.
inline std::size_t lowerBound(const std::vector<double> &sorted, double key, std::size_t *at)
{
    *at = boundFrom(sorted, key, *at, [](double v, double k) { return v < k; });
    return *at;
}

// std::upper_bound(sorted, key), walking on from *at, which it updates.
inline std::size_t upperBound(const std::vector<double> &sorted, double key, std::size_t *at)
{
    *at = boundFrom(sorted, key, *at, [](double v, double k) { return !(k < v); });
    return *at;
}

} // namespace sortedWalk
