// The rival of a delay, over every delay the files allow: only chance fits
// a film's irregular cues elsewhere, while cues at a steady beat, or a
// stretch of a film repeated, fit as well one beat or one loop away.
#include "sync/rival.h"
#include "support/generated_cues.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<CueSpan> repeated(const std::vector<CueSpan> &block, int times, double period)
{
    std::vector<CueSpan> spans;
    for (int k = 0; k < times; ++k) {
        for (const CueSpan &s : block)
            spans.push_back({s.start + k * period, s.end + k * period, true});
    }
    return spans;
}

TEST(RivalSearch, OnlyRepeatsFitElsewhere)
{
    const struct
    {
        const char *name;
        std::vector<CueSpan> reference;
        double speed;
        double delay;
        double period; // the rival lies a whole number of these away; 0 for none
        double leastStanding;
        double mostStanding;
    } cases[] = {
        {"a film", irregularCues(1500, 3, 60), 1, 42.5, 0, 0, 0.05},
        {"a film at another frame rate", irregularCues(1500, 4, 60), 25 / 23.976, -600, 0, 0, 0.05},
        {"forty cues", irregularCues(40, 5, 10), 1, 7, 0, 0, 0.3},
        {"a cue every 2 s", repeated({{10, 11, true}}, 300, 2), 1, 7, 2, 0.95, 1.05},
        {"three minutes five times", repeated(irregularCues(30, 6, 5), 5, 180), 1, -40, 180, 0.7, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CueSpan> input = movedCues(c.reference, c.speed, c.delay);
        const Reference reference(c.reference);
        RivalSearch search(c.reference, input, c.speed);
        const Rival rival = search.rivalOf(reference, input, 0, input.size(), c.delay);
        ASSERT_FALSE(std::isnan(rival.delay));
        EXPECT_GE(std::fabs(rival.delay - c.delay), kFarApartSeconds);
        EXPECT_GE(rival.standing, c.leastStanding);
        EXPECT_LE(rival.standing, c.mostStanding);
        if (c.period > 0) {
            const double periods = (rival.delay - c.delay) / c.period;
            EXPECT_NEAR(periods, std::round(periods), 1e-6) << rival.delay;
        }
    }
}

// The rival of a stretch is reckoned over its own cues: the second half of
// an input whose first half repeats has none, though the first half has.
TEST(RivalSearch, AStretchIsJudgedOnItsOwnCues)
{
    std::vector<CueSpan> reference = repeated(irregularCues(20, 7, 5), 3, 120);
    const std::vector<CueSpan> rest = irregularCues(200, 8, 400);
    reference.insert(reference.end(), rest.begin(), rest.end());
    const std::vector<CueSpan> input = movedCues(reference, 1, 12);
    const Reference judged(reference);
    RivalSearch search(reference, input, 1);
    const Rival first = search.rivalOf(judged, input, 0, 60, 12);
    const Rival second = search.rivalOf(judged, input, 60, input.size(), 12);
    EXPECT_GT(first.standing, 0.6);
    EXPECT_NEAR(std::fabs(first.delay - 12), 120, 1e-6);
    EXPECT_LT(second.standing, 0.2);
}

} // namespace
