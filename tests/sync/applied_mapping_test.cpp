// When a mapping found is no change: every cue of the input moved by less
// than a frame, at its start and at its end, by its part's delay.
#include "sync/applied_mapping.h"

#include <gtest/gtest.h>

namespace {

TEST(AppliedMapping, AnInputMovedByLessThanAFrameEverywhereIsInSync)
{
    // Cues from 10 s to two hours, one every ten minutes, two seconds long.
    std::vector<CueSpan> cues;
    for (double t = 10; t <= 7200; t += 600)
        cues.push_back({t, t + 2, true});
    const struct
    {
        const char *name;
        TimeMapping mapping;
        bool inSync;
    } cases[] = {
        {"nothing moves", {}, true},
        {"41 ms", {1, 41, {}}, true},
        {"-41 ms", {1, -41, {}}, true},
        {"42 ms, a frame of 23.976 fps film", {1, 42, {}}, false},
        {"-42 ms", {1, -42, {}}, false},
        // 1.000005 moves 7200 s by 36 ms; 1.00001, by 72.
        {"a drift of 5 ppm over two hours", {1.000005, 0, {}}, true},
        {"a drift of 10 ppm over two hours", {1.00001, 0, {}}, false},
        {"a drift that a delay makes up at the end only", {1.00001, -60, {}}, false},
        {"a second part within a frame", {1, 10, {{3000, -30}}}, true},
        {"a second part beyond a frame", {1, 10, {{3000, -300}}}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(movesNoCueAFrame(c.mapping, cues), c.inSync) << c.name;
    }
    // An end the file gives counts: 41 ms at the start, 45 at its end.
    EXPECT_FALSE(movesNoCueAFrame({1.000002, 26, {}}, {{7000, 9500, true}}));
    EXPECT_TRUE(movesNoCueAFrame({1.000002, 26, {}}, {{7000, 9500, false}}));
}

TEST(AppliedMapping, TheUnmovedMappingPrintsAsSpeedOneDelayZero)
{
    const AppliedMapping unmoved = unmovedMapping();
    EXPECT_EQ(unmoved.speedText, QStringLiteral("1.0000000000"));
    ASSERT_EQ(unmoved.delayTexts.size(), 1U);
    EXPECT_EQ(unmoved.delayTexts.front(), QStringLiteral("0.000"));
    EXPECT_EQ(unmoved.mapping.speed, 1);
    EXPECT_EQ(unmoved.mapping.delayMs, 0);
    EXPECT_TRUE(unmoved.mapping.delayChanges.empty());
    EXPECT_TRUE(unmoved.unusable.isEmpty());
}

} // namespace
