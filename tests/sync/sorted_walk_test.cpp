// The walked bounds against std::lower_bound and std::upper_bound, for keys
// in order, going back, leaping ahead, repeated and NaN.
#include "sync/sorted_walk.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SortedWalk, BoundsAreTheSearchedOnes)
{
    QRandomGenerator random(7);
    std::vector<double> sorted;
    for (int i = 0; i < 300; ++i)
        sorted.push_back(random.bounded(1000.0));
    // Repeated values, where lower and upper bounds differ.
    for (int i = 0; i < 20; ++i)
        sorted.push_back(sorted[std::size_t(i)]);
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> keys;
    for (int i = 0; i < 2000; ++i) {
        const int kind = int(random.bounded(10));
        const double last = keys.empty() ? -50 : keys.back();
        if (kind == 0)
            keys.push_back(last - random.bounded(300.0)); // back
        else if (kind == 1)
            keys.push_back(last + random.bounded(500.0)); // far ahead
        else if (kind == 2)
            keys.push_back(sorted[std::size_t(random.bounded(int(sorted.size())))]); // on a value
        else if (kind == 3)
            keys.push_back(std::nan(""));
        else
            keys.push_back(last + random.bounded(4.0)); // on in order, often past the end
    }
    const std::vector<std::vector<double>> lists = {sorted, {}, {5}};
    for (const std::vector<double> &list : lists) {
        std::size_t lower = 0, upper = 0;
        for (const double key : keys) {
            SCOPED_TRACE(key);
            ASSERT_EQ(sortedWalk::lowerBound(list, key, &lower),
                      std::size_t(std::lower_bound(list.begin(), list.end(), key) - list.begin()));
            ASSERT_EQ(sortedWalk::upperBound(list, key, &upper),
                      std::size_t(std::upper_bound(list.begin(), list.end(), key) - list.begin()));
        }
    }
}

} // namespace
