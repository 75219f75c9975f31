#pragma once

#include <algorithm>
#include <vector>

// Joins intervals sorted by their starts where they touch or overlap: each
// interval out runs from the first start of those it joins to the furthest
// of their ends, and keeps the first one's other members. `start` and
// `end` name the interval's two ends (&CueSpan::start, &CueSpan::end).
template <typename Interval, typename Value>
std::vector<Interval> mergedIntervals(const std::vector<Interval> &sorted, Value Interval::*start, Value Interval::*end)
{
    std::vector<Interval> merged;
    for (const Interval &interval : sorted) {
        if (!merged.empty() && interval.*start <= merged.back().*end)
            merged.back().*end = std::max(merged.back().*end, interval.*end);
        else
            merged.push_back(interval);
    }
    return merged;
}
