// Parts: a staircase of delays split at its steps, chance matches of a
// stray delay not cutting a part.
#include "sync/parts.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Per delay, per cue: whether the delay matches the cue, from a string per
// delay ('#' matches).
std::vector<std::vector<bool>> matchedBy(const std::vector<std::string> &rows)
{
    std::vector<std::vector<bool>> matched;
    for (const std::string &row : rows) {
        matched.emplace_back();
        for (const char c : row)
            matched.back().push_back(c == '#');
    }
    return matched;
}

std::string partsString(const std::vector<int> &partOf)
{
    std::string out;
    for (const int p : partOf)
        out += char('0' + p);
    return out;
}

TEST(Parts, SplitAtTheStepsOfTheDelay)
{
    const struct
    {
        std::vector<std::string> matched;
        const char *parts;
    } cases[] = {
        // One delay: one part.
        {{"##.#####.##"}, "00000000000"},
        // A middle part of four matches is not worth two breaks of the delay...
        {{"########........................",
          "..........####..................",
          "......................##########"},
         "00000000000000000000002222222222"},
        // ...one of nine is; unmatched cues between parts stay with the
        // part before them.
        {{"########..........................",
          "..........#########...............",
          ".........................#########"},
         "0000000000111111111111111222222222"},
        // Chance matches of a stray delay, a few in a row, cut nothing.
        {{"##########.###...##########",
          "..........#...###.........."},
         "000000000000000000000000000"},
        // Tied: the change comes as late as it can.
        {{"######......", "......######"}, "000000111111"},
    };
    for (const auto &c : cases) {
        const std::vector<std::vector<bool>> matched = matchedBy(c.matched);
        EXPECT_EQ(partsString(partsByDelay(matched, matched[0].size())), c.parts) << c.matched[0];
    }
}

TEST(Parts, PartsOfAMappingCountTheirOwnMatches)
{
    const std::vector<CueSpan> input = {{1, 2, true}, {3, 4, true}, {5, 6, true}, {7, 8, true}, {9, 10, true}};
    Mapping mapping;
    mapping.delays = {10, -4};
    mapping.partOf = {0, 0, 1, 1, 1};
    const std::vector<AlignedPart> parts = partsOf(input, mapping, matchedBy({"#.###", "#.#.#"}));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].firstCue, 0);
    EXPECT_EQ(parts[0].cues, 2);
    EXPECT_EQ(parts[0].matchedCues, 1);
    EXPECT_EQ(parts[1].firstCue, 2);
    EXPECT_EQ(parts[1].inputStart, 5);
    EXPECT_EQ(parts[1].delaySeconds, -4);
    EXPECT_EQ(parts[1].matchedCues, 2);
}

TEST(Parts, AStaircaseOfCuesComesApartAtItsSteps)
{
    // 600 cues; the delay steps from 9.5 s to 3 s at cue 200 and to -20 s
    // at cue 400.
    QRandomGenerator random(21);
    std::vector<CueSpan> reference, input;
    double t = 50;
    for (int i = 0; i < 600; ++i) {
        const double length = 1 + random.bounded(3.0);
        reference.push_back({t, t + length, true});
        t += length + 0.3 + random.bounded(5.0);
    }
    for (int i = 0; i < 600; ++i) {
        const double delay = i >= 400 ? -20 : i >= 200 ? 3 : 9.5;
        input.push_back({reference[std::size_t(i)].start - delay, reference[std::size_t(i)].end - delay, true});
    }
    const Reference r(reference);
    const Raster raster = rasterFor(reference, input, 1.05);
    Correlator correlator(raster.length);
    correlator.takeReference(correlator.rasterize(reference, 1, raster.referenceStart, raster.step));
    Mapping single;
    single.delays = {9.6};
    single.partOf.assign(input.size(), 0);
    const PartedMapping parted = partedMapping(correlator, raster, r, input, single);
    const std::vector<AlignedPart> parts = partsOf(input, parted.mapping, parted.matched);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].firstCue, 0);
    EXPECT_EQ(parts[1].firstCue, 200);
    EXPECT_EQ(parts[2].firstCue, 400);
    EXPECT_NEAR(parts[0].delaySeconds, 9.5, 1e-6);
    EXPECT_NEAR(parts[1].delaySeconds, 3, 1e-6);
    EXPECT_NEAR(parts[2].delaySeconds, -20, 1e-6);
    EXPECT_EQ(parted.matchedCues, 600);
    EXPECT_NEAR(parted.mapping.speed, 1, 1e-9);
}

} // namespace
