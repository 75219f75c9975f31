// The drift test: a free speed must earn its place against 1 and the
// frame-rate ratios.
#include "sync/alignment.h"
#include "sync/drift.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Starts every 5 s over the span, where they belong at speed * x + delay,
// scattered as speech scatters around its cues (a fixed spread of about
// 100 ms either way); the second half of the pairs in a part of its own,
// 3 s later, when asked.
std::vector<TimedPair> pairsAt(double speed, int count, bool twoParts)
{
    std::vector<TimedPair> pairs;
    for (int i = 0; i < count; ++i) {
        const double x = 10 + 5.0 * i;
        const int part = twoParts && 2 * i >= count ? 1 : 0;
        const double scatter = 0.1 * std::sin(i * 2.39996);
        pairs.push_back({x, speed * x + 2.5 + 3.0 * part + scatter, part});
    }
    return pairs;
}

TEST(Drift, ASpeedMustEarnItsPlace)
{
    const struct
    {
        const char *what;
        double speed;
        int count;
        bool twoParts;
        double expected;
        bool drift;
    } cases[] = {
        // A slope of 0.0002 over four minutes is within the scatter: 1.
        {"four minutes, 1.0002", 1.0002, 48, false, 1, false},
        {"four minutes, 0.9998, in two parts", 0.9998, 48, true, 1, false},
        {"a frame-rate ratio, nearly", 25 / 23.976 + 0.0003, 48, false, 25 / 23.976, false},
        // Over forty minutes such a slope is told.
        {"forty minutes, 1.0003", 1.0003, 480, false, 1.0003, true},
        {"forty minutes, 1.003, in two parts", 1.003, 480, true, 1.003, true},
        {"an hour, 1.0001", 1.0001, 720, false, 1.0001, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const EarnedSpeed earned = earnedSpeed(pairsAt(c.speed, c.count, c.twoParts), frameRateRatios(), c.speed);
        EXPECT_EQ(earned.drift, c.drift) << earned.lower << " .. " << earned.upper;
        EXPECT_NEAR(earned.speed, c.expected, 1e-5);
        EXPECT_LE(earned.lower, earned.median);
        EXPECT_GE(earned.upper, earned.median);
    }
}

// Too few pairs for an interval: the standard speed near the one given,
// else the one given.
TEST(Drift, FewPairsKeepTheSpeedGiven)
{
    EXPECT_EQ(earnedSpeed(pairsAt(1, 5, false), frameRateRatios(), 1.0004).speed, 1);
    EXPECT_EQ(earnedSpeed(pairsAt(1, 5, false), frameRateRatios(), 1.01).speed, 1.01);
    EXPECT_EQ(earnedSpeed({}, frameRateRatios(), 1.01).speed, 1.01);
}

} // namespace
