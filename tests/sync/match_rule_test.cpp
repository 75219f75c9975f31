// The match rule: the binomial tail of chance matches, the local chance of
// a reference, one-to-one pairing and the refusals it gives.
#include "sync/alignment.h"
#include "sync/match_rule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MatchRule, ChanceOfMatchingIsTheBinomialTail)
{
    const struct
    {
        int n;
        int k;
        double p;
        double log10Chance; // summed exactly, in fractions
        double tolerance;
    } cases[] = {
        {10, 0, 0.5, 0, 1e-12},
        {10, 10, 0.5, 10 * std::log10(0.5), 1e-9},
        {10, 9, 0.5, std::log10(11.0 / 1024), 1e-9},
        {40, 17, 0.137, -5.1034, 1e-3},
        {1000, 120, 0.1, -1.657653426758884, 1e-9},
        // Fewer matches than chance would give on average: the tail holds
        // most of the distribution, its largest term far above k.
        {2000, 100, 0.5, 0, 1e-9},
        {100, 40, 0.5, -0.007711690458528153, 1e-9},
        {100, 50, 0.5, -0.26777144931512353, 1e-9},
        {1000, 90, 0.1, -0.062183205516134876, 1e-9},
        {300, 1, 0.01, -0.02183815861610583, 1e-9},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(log10ChanceOfMatching(c.n, c.k, c.p), c.log10Chance, c.tolerance) << c.n << " " << c.k << " " << c.p;
    EXPECT_LT(log10ChanceOfMatching(1332, 824, 0.085), -300);
    EXPECT_EQ(log10ChanceOfMatching(100, 1, 0), -INFINITY);
    EXPECT_EQ(log10ChanceOfMatching(100, 100, 1), 0);
}

TEST(MatchRule, LocalChanceIsTheShareNearStarts)
{
    // A start every 3 s for ten minutes, then one every 0.5 s for a minute:
    // 0.6 s of every 3 s lies within kMatchSeconds of a start, and all of
    // the dense minute does.
    std::vector<CueSpan> spans;
    for (int i = 0; i < 200; ++i)
        spans.push_back({100 + 3.0 * i, 101 + 3.0 * i, true});
    for (int i = 0; i < 120; ++i)
        spans.push_back({700 + 0.5 * i, 700.2 + 0.5 * i, i % 2 == 0});
    const Reference reference(spans);
    EXPECT_NEAR(reference.chanceAt(300), 0.2, 0.01);
    EXPECT_NEAR(reference.chanceAt(730), 1.0, 1e-9);
    EXPECT_EQ(reference.ends.size(), 200u + 60u);
    EXPECT_DOUBLE_EQ(reference.firstStart, 100);
    EXPECT_DOUBLE_EQ(reference.lastStart, 759.5);
    // Outside the reference's starts there is no time to place a start in.
    EXPECT_EQ(reference.chanceAt(-1000), 1);
}

TEST(MatchRule, PairsOneToOneWithTheNearest)
{
    const std::vector<double> sorted = {1, 2, 3, 10};
    const struct
    {
        std::vector<double> mapped;
        std::vector<int> pairs;
    } cases[] = {
        {{1.1, 2.25, 2.9}, {0, 1, 2}},
        {{1.2, 1.1, 1.3}, {-1, 0, -1}},          // the nearest of three takes the one start
        {{1.25, 0.9}, {-1, 0}},                  // later and nearer takes it from the earlier
        {{std::nan(""), 10.2, 5}, {-1, 3, -1}},  // NaN and far times pair with nothing
        {{10.31, 20, -5}, {-1, -1, -1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pairOneToOne(sorted, c.mapped, 0.3), c.pairs);
    EXPECT_EQ(pairOneToOne({}, {1.0}, 0.3), std::vector<int>{-1});
}

TEST(MatchRule, RefusesWhatIsNotClearlyBeyondChance)
{
    const auto alignment = [](int inputCues, int compared, int matched, double chance, double breakdown) {
        Alignment a;
        a.inputCues = inputCues;
        a.comparedCues = compared;
        a.matchedCues = matched;
        a.matchedShare = compared > 0 ? double(matched) / compared : 0;
        a.chanceShare = chance;
        a.breakdownSeconds = breakdown;
        return a;
    };
    const double holds = std::nan("");
    const char *const tooFew = "too few cues";
    const char *const chance = "the best match is not clearly better than chance";
    const struct
    {
        Alignment alignment;
        int referenceCues;
        const char *why; // null when convincing
    } cases[] = {
        {alignment(1500, 1500, 1500, 0.1, holds), 1500, nullptr},
        {alignment(9, 9, 9, 0.01, holds), 1500, tooFew},
        {alignment(1500, 1500, 1500, 0.01, holds), 9, tooFew},
        {alignment(1500, 1500, 9, 0.0001, holds), 1500, chance},     // too few matches
        {alignment(1500, 1500, 500, 0.05, holds), 1500, nullptr},    // a third, at a twentieth's chance
        {alignment(1500, 1500, 500, 0.05, 42), 1500, "the match breaks down"},
        {alignment(1500, 1500, 700, 0.24, holds), 1500, chance},     // short of the margin
        {alignment(40, 40, 20, 0.2, holds), 1500, chance},           // beyond the margin, not beyond luck
        {alignment(2000, 2000, 100, 0.5, holds), 1500, chance},      // far below chance
    };
    for (const auto &c : cases) {
        const char *why = nullptr;
        EXPECT_EQ(isConvincing(c.alignment, c.referenceCues, &why), c.why == nullptr)
                << c.alignment.matchedCues << " of " << c.alignment.comparedCues;
        if (c.why) {
            EXPECT_STREQ(why, c.why);
        }
    }
}

// Against a film's speech the bar is kSpeechLuckExponent: a short clip's
// every cue matched at a fifth's chance passes there and not against
// subtitles; what passes neither bar, or falls short of the margin, is
// refused against both. Short of the bar, a match at kSpeechLooseLuckExponent
// passes against speech when its starts, fitted to the onsets, lie close to
// them and its cues cover the speech, and not when either fails (against
// subtitles the closeness is not measured: only the onset fit sets it).
TEST(MatchRule, SpeechHasItsOwnBar)
{
    const auto alignment = [](int cues, int matched, double chance, double closeLuck = std::nan(""),
                              double overlap = 0) {
        Alignment a;
        a.inputCues = a.comparedCues = cues;
        a.matchedCues = matched;
        a.matchedShare = double(matched) / cues;
        a.chanceShare = chance;
        a.closeLuck = closeLuck;
        a.overlapShare = overlap;
        return a;
    };
    const struct
    {
        Alignment alignment;
        bool againstSpeech;
        bool againstSubtitles;
    } cases[] = {
        {alignment(12, 12, 0.212), true, false},  // 10^-8.1
        {alignment(37, 28, 0.20), true, true},    // 10^-12.3
        {alignment(18, 14, 0.207), false, false}, // 10^-6.5: as far as subtitles of other films come
        {alignment(200, 88, 0.20), false, false}, // far beyond luck, short of the margin
        {alignment(18, 14, 0.207, -7, 0.7), true, false},   // close, over the speech
        {alignment(18, 14, 0.207, -5.5, 0.7), false, false}, // not close enough
        {alignment(18, 14, 0.207, -7, 0.6), false, false},   // too little of the speech
        {alignment(18, 13, 0.207, -9, 0.8), false, false},   // 10^-5.4: short of the loose bar
        {alignment(18, 9, 0.207, -9, 0.8), false, false},    // too few matches
    };
    for (const auto &c : cases) {
        const char *why = nullptr;
        EXPECT_EQ(isConvincing(c.alignment, 100, &why, kSpeechLuckExponent), c.againstSpeech)
                << c.alignment.matchedCues << " of " << c.alignment.comparedCues;
        Alignment unfitted = c.alignment;
        unfitted.closeLuck = std::nan("");
        EXPECT_EQ(isConvincing(unfitted, 100, &why), c.againstSubtitles)
                << c.alignment.matchedCues << " of " << c.alignment.comparedCues;
    }
}

// The luck within a tighter tolerance counts only the starts that close
// (one to one), each at the chance of that tolerance: the same matches are
// rarer by chance there.
TEST(MatchRule, LuckWithinATighterTolerance)
{
    std::vector<CueSpan> spans;
    for (int i = 0; i < 100; ++i)
        spans.push_back({10.0 * i, 10.0 * i + 2, true});
    const auto mappedAt = [&](double near, double far) {
        std::vector<double> mapped;
        for (int i = 0; i < 100; ++i)
            mapped.push_back(10.0 * i + (i % 5 == 0 ? near : far));
        return mapped;
    };
    EXPECT_EQ(luckWithin(spans, mappedAt(0.25, 0.25), 0.2), 0);
    EXPECT_LT(luckWithin(spans, mappedAt(0.25, 0.25), 0.3), -50);
    const std::vector<double> some = mappedAt(0.05, 5);
    EXPECT_LT(luckWithin(spans, some, 0.1), luckWithin(spans, some, 0.3) - 5);
    EXPECT_EQ(luckWithin({}, some, 0.1), 0);
}

TEST(MatchRule, JudgesTheSpanBothFilesCover)
{
    std::vector<CueSpan> spans;
    for (int i = 0; i < 100; ++i)
        spans.push_back({10.0 * i, 10.0 * i + 4, true});
    const Reference reference(spans);
    // Input cues mapped 0.2 s late from 500 s on, and some before the
    // reference begins, which are not compared.
    std::vector<double> starts, ends;
    for (int i = -60; i < 50; ++i) {
        starts.push_back(500 + 10.0 * i + 0.2);
        ends.push_back(500 + 10.0 * i + 2.2);
    }
    const MatchStatistics s = judge(reference, spans, starts, ends);
    EXPECT_EQ(s.comparedCues, 100);
    EXPECT_EQ(s.matchedCues, 100);
    EXPECT_NEAR(s.chanceShare, 0.06, 0.005);
    EXPECT_NEAR(s.overlapShare, 100.0 / 110, 1e-9);
}

} // namespace
