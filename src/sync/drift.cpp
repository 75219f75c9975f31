#include "sync/drift.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Sen's interval at 99 % (two-sided): on the tests' four-minute films a
// delay alone gave drifts of 0.02 % to 0.04 % by least squares, inside
// intervals of about ±0.08 %, while a drift of 0.09 % over 30 cues (a
// third dropped, starts jittered) lies 0.03 % clear of speed 1 at 99 %
// and takes it in at 99.9 %.
constexpr double kDriftZ = 2.576;
// At most so many pairs give slopes (spread evenly over the input): their
// slopes grow as the square, and a thousand pairs tell a drift as well as
// a two-hour film's all.
constexpr std::size_t kMostSlopePairs = 1200;
// Fewer pairs than this give no interval worth the name.
constexpr std::size_t kFewestPairs = 8;
// A standard speed this close to the fallback is taken for it.
constexpr double kMostSpeedChange = 0.002;

double nearestStandard(const std::vector<double> &standards, double speed)
{
    double nearest = standards.front();
    for (const double s : standards) {
        if (std::fabs(s - speed) < std::fabs(nearest - speed))
            nearest = s;
    }
    return nearest;
}

// The k-th smallest of values (0-based, clamped).
double kth(std::vector<double> &values, double k)
{
    const std::size_t at = std::size_t(std::clamp(k, 0.0, double(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
    return values[at];
}

} // namespace

EarnedSpeed earnedSpeed(std::vector<TimedPair> pairs, const std::vector<double> &standards, double fallback)
{
    EarnedSpeed earned;
    earned.median = earned.lower = earned.upper = fallback;
    const double near = nearestStandard(standards, fallback);
    earned.speed = std::fabs(near / fallback - 1) <= kMostSpeedChange ? near : fallback;
    if (pairs.size() < kFewestPairs)
        return earned;
    if (pairs.size() > kMostSlopePairs) {
        std::vector<TimedPair> spread;
        spread.reserve(kMostSlopePairs);
        for (std::size_t k = 0; k < kMostSlopePairs; ++k)
            spread.push_back(pairs[k * pairs.size() / kMostSlopePairs]);
        pairs.swap(spread);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const TimedPair &a, const TimedPair &b) { return a.part < b.part; });
    std::vector<double> slopes;
    double variance = 0; // of Kendall's statistic, summed over the parts
    for (std::size_t from = 0; from < pairs.size();) {
        std::size_t to = from;
        while (to < pairs.size() && pairs[to].part == pairs[from].part)
            ++to;
        const double n = double(to - from);
        variance += n * (n - 1) * (2 * n + 5) / 18;
        for (std::size_t i = from; i < to; ++i) {
            for (std::size_t j = i + 1; j < to; ++j) {
                const double dx = pairs[j].x - pairs[i].x;
                if (dx != 0)
                    slopes.push_back((pairs[j].y - pairs[i].y) / dx);
            }
        }
        from = to;
    }
    if (slopes.size() < kFewestPairs)
        return earned;
    const double count = double(slopes.size());
    const double reach = kDriftZ * std::sqrt(variance);
    earned.median = kth(slopes, (count - 1) / 2);
    earned.lower = kth(slopes, std::floor((count - reach) / 2) - 1);
    earned.upper = kth(slopes, std::ceil((count + reach) / 2));
    // Speed 1 first, the commonest (a delay alone); then the ratio nearest.
    const auto within = [&](double s) { return s >= earned.lower && s <= earned.upper; };
    const double nearest = within(1) ? 1 : nearestStandard(standards, earned.median);
    earned.drift = !within(nearest);
    earned.speed = earned.drift ? earned.median : nearest;
    return earned;
}
