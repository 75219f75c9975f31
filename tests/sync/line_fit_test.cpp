// The line fit: one speed and a delay per part through known points, the
// speed held where the points cannot tell it, and the refinement dropping
// pairs far off the line.
#include "sync/line_fit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LineFit, OneSpeedAndADelayPerPart)
{
    // Two parts on y = 1.001 x + 5 and y = 1.001 x + 12, the second with a
    // jitter that cancels out.
    std::vector<Point> points;
    for (int i = 0; i < 50; ++i)
        points.push_back({10.0 * i, 1.001 * 10 * i + 5, 0});
    for (int i = 50; i < 100; ++i)
        points.push_back({10.0 * i, 1.001 * 10 * i + 12 + (i % 2 ? 0.01 : -0.01), 1});
    Mapping mapping;
    mapping.speed = 1;
    mapping.delays = {0, 0, 99};
    fitLines(points, 1, &mapping);
    EXPECT_NEAR(mapping.speed, 1.001, 1e-5);
    EXPECT_NEAR(mapping.delays[0], 5, 1e-3);
    EXPECT_NEAR(mapping.delays[1], 12, 1e-3);
    EXPECT_EQ(mapping.delays[2], 99); // no points: it keeps its delay
}

TEST(LineFit, SpeedHeldWhereThePointsCannotTellIt)
{
    const struct
    {
        int points;
        double every; // seconds between them
        double speed; // of the line through them
        double fitted;
    } cases[] = {
        {40, 10, 1.001, 1.001},
        {3, 100, 1.001, 1},     // too few
        {20, 0.5, 1.001, 1},    // too close together
        {40, 10, 1.03, 1},      // too far from the candidate: pairs of a wrong mapping
        {40, 10, 0.985, 0.985}, // within reach of it
    };
    for (const auto &c : cases) {
        std::vector<Point> points;
        for (int i = 0; i < c.points; ++i)
            points.push_back({100 + c.every * i, c.speed * (100 + c.every * i) + 3, 0});
        Mapping mapping;
        mapping.delays = {0};
        fitLines(points, 1, &mapping);
        EXPECT_NEAR(mapping.speed, c.fitted, 1e-9) << c.points << " every " << c.every << " at " << c.speed;
        // The delay is the one of the points' mean at the speed kept.
        double mx = 0, my = 0;
        for (const Point &p : points) {
            mx += p.x / c.points;
            my += p.y / c.points;
        }
        EXPECT_NEAR(mapping.delays[0], my - c.fitted * mx, 1e-6);
    }
    EXPECT_TRUE(spreadTellsSpeed(4, 100));
    EXPECT_FALSE(spreadTellsSpeed(3, 1e6));
    EXPECT_FALSE(spreadTellsSpeed(1000, 99));
}

TEST(LineFit, RefineComesToTheLineAndDropsFarPairs)
{
    // The reference at 1.0005 t + 42.1; the mapping starts 0.25 s off at
    // speed 1. A tenth of the input's cues start 0.5 s later than their
    // reference cues, and their ends are not where the reference's are.
    std::vector<CueSpan> reference, input;
    for (int i = 0; i < 400; ++i) {
        const double t = 30 + 7.3 * i + (i % 5) * 0.9;
        input.push_back({t, t + 2, true});
        const double off = i % 10 == 3 ? -0.5 : 0;
        reference.push_back({1.0005 * t + 42.1 + off, 1.0005 * (t + 2) + 42.1 + (i % 10 == 3 ? 1.3 : 0), true});
    }
    const Reference r(reference);
    Mapping mapping;
    mapping.speed = 1;
    mapping.delays = {42.1 + 0.25 + 0.0005 * 1500};
    mapping.partOf.assign(input.size(), 0);
    refine(r, input, 1, &mapping);
    EXPECT_NEAR(mapping.speed, 1.0005, 1e-9);
    EXPECT_NEAR(mapping.delays[0], 42.1, 1e-6);
    const std::vector<Point> points = pairsUnder(r, input, mapping, kMatchSeconds);
    // Every start and end but the tenth's, paired.
    EXPECT_EQ(points.size(), 2u * 360);
}

} // namespace
