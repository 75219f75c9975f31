// The alignment on generated cues: every frame-rate ratio and drifts
// beside them, delays both ways and far, parts, partial files, cues without
// ends, and refusals.
#include "sync/alignment.h"
#include "support/generated_cues.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A film's worth of cues, from a minute or so in.
std::vector<CueSpan> film(int cues, quint32 seed)
{
    QRandomGenerator random(seed);
    const double from = 60 + random.bounded(30.0);
    return irregularCues(cues, random, from);
}

TEST(AlignCues, FindsEverySpeedAndDelay)
{
    const std::vector<CueSpan> reference = film(1500, 7);
    std::vector<double> speeds = frameRateRatios();
    speeds.push_back(1.0007);
    speeds.push_back(0.9985);
    for (const double speed : speeds) {
        for (const double delay : {-600.0, 42.042, 600.0}) {
            const Alignment a = alignCues(reference, movedCues(reference, speed, delay));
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

// The largest error, in seconds, of the input's times as the alignment
// maps them, against where they belong (truth maps them there).
double worstError(const Alignment &a, const std::vector<CueSpan> &input, double speed, double delay)
{
    double worst = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        double d = a.parts.front().delaySeconds;
        for (const AlignedPart &p : a.parts) {
            if (int(i) >= p.firstCue)
                d = p.delaySeconds;
        }
        worst = std::max(worst, std::fabs(a.speed * input[i].start + d - (speed * input[i].start + delay)));
    }
    return worst;
}

TEST(AlignCues, FindsDriftsBesideTheFrameRates)
{
    const std::vector<CueSpan> reference = film(1500, 11);
    for (const double speed : {1.0015, 1.003, 0.997, 1.01, 0.95, 1.05, 25 / 23.976 * 1.008}) {
        const std::vector<CueSpan> input = movedCues(reference, speed, 37.5);
        const Alignment a = alignCues(reference, input);
        EXPECT_LE(worstError(a, input, speed, 37.5), 0.05) << speed;
        EXPECT_EQ(a.matchedCues, 1500) << speed;
        const char *why = nullptr;
        EXPECT_TRUE(isConvincing(a, 1500, &why)) << speed << " " << why;
    }
}

TEST(AlignCues, FindsAnyOffsetFromEachFilesFirstCue)
{
    const std::vector<CueSpan> reference = film(1500, 12);
    for (const double delay : {-720000.0, 720000.0, -86400.5}) {
        const Alignment a = alignCues(reference, movedCues(reference, 1.001, delay));
        EXPECT_NEAR(a.delaySeconds, delay, 1e-5) << delay;
        EXPECT_NEAR(a.speed, 1.001, 1e-9) << delay;
    }
}

TEST(AlignCues, MapsPartialFiles)
{
    const std::vector<CueSpan> whole = film(1500, 13);
    std::vector<CueSpan> head, tenMinutes;
    for (const CueSpan &s : whole) {
        if (s.start < whole.front().start + 20 * 60)
            head.push_back(s);
        if (s.start < whole.front().start + 10 * 60)
            tenMinutes.push_back(s);
    }
    const char *why = nullptr;
    // The first 20 minutes of a film, against the whole.
    const std::vector<CueSpan> input = movedCues(head, 25 / 23.976, -95);
    Alignment a = alignCues(whole, input);
    EXPECT_TRUE(isConvincing(a, 1500, &why)) << why;
    EXPECT_LE(worstError(a, input, 25 / 23.976, -95), 0.002);
    // The whole film, against a reference of its first 10 minutes.
    const std::vector<CueSpan> film = movedCues(whole, 1.003, 600);
    a = alignCues(tenMinutes, film);
    EXPECT_TRUE(isConvincing(a, int(tenMinutes.size()), &why)) << why;
    EXPECT_LE(worstError(a, film, 1.003, 600), 0.05);
    EXPECT_EQ(a.comparedCues, int(tenMinutes.size()));
}

TEST(AlignCues, CuesWithoutEndsAreFittedByTheirStarts)
{
    // A VobSub index against a film with real ends: the made-up ends (the
    // next start, at most 5 s on) must not pull the delay.
    const std::vector<CueSpan> reference = film(800, 14);
    std::vector<CueSpan> input = movedCues(reference, 1, 12.345);
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i].hasEnd = false;
        input[i].end = i + 1 < input.size() ? std::min(input[i + 1].start, input[i].start + 5) : input[i].start + 5;
    }
    const Alignment a = alignCues(reference, input);
    EXPECT_NEAR(a.delaySeconds, 12.345, 1e-6);
    EXPECT_NEAR(a.speed, 1, 1e-9);
}

TEST(AlignCues, RefusesMatchesThatOnlyDenseOrPiledStartsGive)
{
    const char *why = nullptr;
    // A song: a reference cue every 0.2 s for two minutes, in a film.
    std::vector<CueSpan> reference = film(600, 15);
    const double song = reference[300].end + 1;
    for (int i = 0; i < 600; ++i)
        reference.push_back({song + 0.2 * i, song + 0.2 * i + 0.15, true});
    std::sort(reference.begin(), reference.end(), [](const CueSpan &a, const CueSpan &b) { return a.start < b.start; });
    for (quint32 seed = 1; seed <= 3; ++seed) {
        std::vector<CueSpan> fifteen = film(15, 200 + seed);
        const Alignment a = alignCues(reference, fifteen);
        EXPECT_FALSE(isConvincing(a, int(reference.size()), &why))
                << a.matchedCues << " of " << a.comparedCues << ", chance " << a.chanceShare;
    }
    // Fifty cues that all start at one instant.
    std::vector<CueSpan> piled;
    for (int i = 0; i < 50; ++i)
        piled.push_back({100, 101 + 0.1 * i, true});
    const Alignment a = alignCues(film(1500, 16), piled);
    EXPECT_LE(a.matchedCues, 1);
    EXPECT_FALSE(isConvincing(a, 1500, &why));
}

// The film with the delay changing at the given cues.
std::vector<CueSpan> inParts(const std::vector<CueSpan> &spans, const std::vector<std::pair<int, double>> &changes,
                             double speed)
{
    std::vector<CueSpan> out;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        double delay = 0;
        for (const auto &c : changes) {
            if (int(i) >= c.first)
                delay = c.second;
        }
        out.push_back({(spans[i].start - delay) / speed, (spans[i].end - delay) / speed, true});
    }
    return out;
}

// A film's stretch repeated (a looped soundtrack) matches one loop off as
// well as where it belongs: refused, naming both delays, in one part or in
// two.
TEST(AlignCues, RefusesTwoDelaysThatFitAlike)
{
    const double period = 400;
    const std::vector<CueSpan> block = film(40, 21);
    ASSERT_LT(block.back().end - block.front().start, period);
    std::vector<CueSpan> loop;
    for (int k = 0; k < 6; ++k) {
        for (const CueSpan &s : block)
            loop.push_back({s.start + period * k, s.end + period * k, true});
    }
    // From cue 120 on, the second input lies a minute later still.
    for (const auto &changes : {std::vector<std::pair<int, double>>{{0, 25}}, {{0, 25}, {120, -35}}}) {
        SCOPED_TRACE(changes.size());
        const Alignment a = alignCues(loop, inParts(loop, changes, 1));
        const char *why = nullptr;
        EXPECT_FALSE(isConvincing(a, int(loop.size()), &why));
        EXPECT_EQ(why, kRivalReason);
        EXPECT_GE(a.rivalStanding, kAmbiguity);
        const double loops = (a.rivalDelaySeconds - a.rivalledDelaySeconds) / period;
        EXPECT_NEAR(loops, std::round(loops), 1e-3) << a.rivalDelaySeconds << " " << a.rivalledDelaySeconds;
        EXPECT_NE(std::round(loops), 0);
    }
}

TEST(AlignCues, FindsPartsWhereTheDelayChanges)
{
    const std::vector<CueSpan> reference = film(1500, 17);
    const struct
    {
        std::vector<std::pair<int, double>> changes;
        double speed;
    } cases[] = {
        {{{0, 160}, {700, 40}}, 1},                // 120 s inserted in the middle
        {{{0, -1}, {750, -3}}, 25 / 23.976},      // 2 s, at another frame rate
        {{{0, -20.7}, {500, -26.0}, {1000, -22.9}}, 1.0007}, // ad breaks of a few seconds
        // Two releases of a TV episode: the delay steps by under a second
        // at five ad breaks, which a slight drift would almost fit too.
        {{{0, -20.7}, {250, -21.5}, {500, -22.3}, {750, -23.0}, {1000, -23.7}, {1250, -24.4}}, 1},
    };
    for (const auto &c : cases) {
        const std::vector<CueSpan> input = inParts(reference, c.changes, c.speed);
        const Alignment a = alignCues(reference, input);
        const char *why = nullptr;
        EXPECT_TRUE(isConvincing(a, 1500, &why)) << why;
        ASSERT_EQ(a.parts.size(), c.changes.size());
        for (std::size_t p = 0; p < a.parts.size(); ++p) {
            EXPECT_EQ(a.parts[p].firstCue, c.changes[p].first);
            EXPECT_NEAR(a.parts[p].delaySeconds, c.changes[p].second, 1e-6);
        }
        EXPECT_NEAR(a.speed, c.speed, 1e-9);
        EXPECT_EQ(a.matchedCues, 1500);
    }
}

TEST(AlignCues, AnExtraSceneKeepsTheDelayOfThePartBeforeIt)
{
    // The input holds a scene of 40 cues the reference lacks, and what
    // follows it comes 150 s later.
    const std::vector<CueSpan> reference = film(1000, 18);
    std::vector<CueSpan> input;
    for (int i = 0; i < 1000; ++i) {
        const double shift = i < 500 ? 0 : 150;
        input.push_back({reference[std::size_t(i)].start + shift, reference[std::size_t(i)].end + shift, true});
        if (i == 499) {
            for (int k = 0; k < 40; ++k)
                input.push_back({reference[499].end + 5 + 3.5 * k, reference[499].end + 6 + 3.5 * k, true});
        }
    }
    const Alignment a = alignCues(reference, input);
    ASSERT_EQ(a.parts.size(), 2u);
    EXPECT_EQ(a.parts[1].firstCue, 540);
    EXPECT_NEAR(a.parts[0].delaySeconds, 0, 1e-6);
    EXPECT_NEAR(a.parts[1].delaySeconds, -150, 1e-6);
}

TEST(AlignCues, NoPartBelowTheMatchRuleAndNoSilentCompromise)
{
    const std::vector<CueSpan> reference = film(1500, 19);
    const char *why = nullptr;
    // Six cues at another delay are no part: too few to be beyond chance.
    Alignment a = alignCues(reference, inParts(reference, {{0, 5}, {800, 65}, {806, 5}}, 1));
    EXPECT_EQ(a.parts.size(), 1u);
    EXPECT_TRUE(isConvincing(a, 1500, &why)) << why;
    // Runs of four cues switching between two delays cannot be parts, and
    // one delay leaves half of them a minute off: refused, naming where.
    std::vector<std::pair<int, double>> switching;
    for (int i = 0; i < 1500; i += 4)
        switching.push_back({i, i < 300 || (i / 4) % 2 == 0 ? 5 : 65});
    const std::vector<CueSpan> input = inParts(reference, switching, 1);
    a = alignCues(reference, input);
    EXPECT_FALSE(isConvincing(a, 1500, &why));
    EXPECT_STREQ(why, "the match breaks down");
    // (the first run at the other delay lies a minute earlier in the input)
    EXPECT_GE(a.breakdownSeconds, input[304].start - 120);
    EXPECT_LE(a.breakdownSeconds, input[304].start);
}

} // namespace
