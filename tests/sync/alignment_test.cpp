// The alignment on generated cues: every candidate speed and a drift
// outside them, delays both ways, and the luck the match rule allows.
#include "sync/alignment.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A film's worth of cues of irregular lengths and gaps.
std::vector<CueSpan> film(int cues, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<CueSpan> spans;
    double t = 60 + random.bounded(30.0);
    for (int i = 0; i < cues; ++i) {
        const double length = 1 + random.bounded(4.0);
        spans.push_back({t, t + length, true});
        t += length + 0.2 + random.bounded(random.bounded(4) == 0 ? 20.0 : 3.0);
    }
    return spans;
}

std::vector<CueSpan> mapped(const std::vector<CueSpan> &spans, double speed, double delay)
{
    std::vector<CueSpan> out;
    for (const CueSpan &s : spans)
        out.push_back({(s.start - delay) / speed, (s.end - delay) / speed, s.hasEnd});
    return out;
}

TEST(AlignCues, FindsEverySpeedAndDelay)
{
    const std::vector<CueSpan> reference = film(1500, 7);
    std::vector<double> speeds = frameRateRatios();
    speeds.push_back(1.0007);
    speeds.push_back(0.9985);
    for (const double speed : speeds) {
        for (const double delay : {-600.0, 42.042, 600.0}) {
            const Alignment a = alignCues(reference, mapped(reference, speed, delay));
            EXPECT_NEAR(a.speed, speed, 1e-9) << speed << " " << delay;
            EXPECT_NEAR(a.delaySeconds, delay, 1e-6) << speed << " " << delay;
            EXPECT_EQ(a.matchedCues, 1500);
            const char *why = nullptr;
            EXPECT_TRUE(isConvincing(a, 1500, &why)) << why;
        }
    }
}

TEST(AlignCues, RefusesUnrelatedCues)
{
    for (quint32 seed = 1; seed <= 5; ++seed) {
        const Alignment a = alignCues(film(1500, seed), film(1200, seed + 100));
        const char *why = nullptr;
        EXPECT_FALSE(isConvincing(a, 1500, &why)) << a.matchedShare << " against chance " << a.chanceShare;
    }
    const Alignment few = alignCues(film(1500, 1), film(9, 1));
    const char *why = nullptr;
    EXPECT_FALSE(isConvincing(few, 1500, &why));
    EXPECT_STREQ(why, "too few cues");
}

TEST(AlignCues, ChanceOfMatchingIsTheBinomialTail)
{
    EXPECT_NEAR(log10ChanceOfMatching(10, 0, 0.5), 0, 1e-12);
    EXPECT_NEAR(log10ChanceOfMatching(10, 10, 0.5), 10 * std::log10(0.5), 1e-9);
    EXPECT_NEAR(log10ChanceOfMatching(10, 9, 0.5), std::log10(11.0 / 1024), 1e-9);
    EXPECT_NEAR(log10ChanceOfMatching(40, 17, 0.137), -5.1034, 1e-3);
    EXPECT_LT(log10ChanceOfMatching(1332, 824, 0.085), -300);
}

} // namespace
