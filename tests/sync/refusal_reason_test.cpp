// The reason of a refusal: one clause for each combination of what the
// match rule found (too few cues, chance, a breakdown, a rival delay) and
// what else the alignment holds, the details of one reason never given
// with another.
#include "sync/alignment.h"
#include "sync/refusal_reason.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RefusalReason, IsOneClauseInEveryCombination)
{
    const double none = std::nan("");
    const struct
    {
        const char *name;
        int inputCues;
        int matched;     // of 1500 compared (of none with no input cues), at a chance of a tenth
        double breakdown; // seconds, or none
        double rival;    // the rival's standing; its delay is -9 s against the part's -7 s
        int referenceCues;
        bool speech;
        const char *reason; // empty when convincing
    } cases[] = {
        {"convincing", 1500, 900, none, 0, 1500, false, ""},
        {"too few input cues", 9, 9, none, 0, 1500, false, "too few cues"},
        {"too few reference cues", 1500, 900, none, 0, 9, true, "too few cues"},
        {"too few, with a breakdown", 9, 9, 84.248, 0, 1500, false, "too few cues"},
        {"too few, with a rival", 9, 9, none, 0.9, 1500, false, "too few cues"},
        {"a reference of no cues", 1500, 0, none, 0, 0, false, "the reference has no cues"},
        {"a film of no speech", 1500, 0, none, 0, 0, true, "the audio has no speech"},
        {"an input of no cues", 0, 0, none, 0, 1500, false, "the input has no cues"},
        {"neither has cues", 0, 0, none, 0, 0, false, "the reference has no cues"},
        {"chance", 1500, 200, none, 0, 1500, false, "the best match is not clearly better than chance"},
        {"chance, with a breakdown", 1500, 200, 84.248, 0, 1500, false,
         "the best match is not clearly better than chance"},
        {"chance, with a rival", 1500, 200, none, 0.9, 1500, false, "the best match is not clearly better than chance"},
        {"chance, with both", 1500, 200, 84.248, 0.9, 1500, true, "the best match is not clearly better than chance"},
        {"a breakdown", 1500, 900, 84.248, 0, 1500, false,
         "the match breaks down at 0:01:24.248 in the input, where its cues begin to belong at another delay"},
        {"a breakdown past an hour", 1500, 900, 3725.5, 0, 1500, true,
         "the match breaks down at 1:02:05.500 in the input, where its cues begin to belong at another delay"},
        {"a breakdown, with a rival", 1500, 900, 84.248, 0.9, 1500, false,
         "the match breaks down at 0:01:24.248 in the input, where its cues begin to belong at another delay"},
        {"a rival", 1500, 900, none, 0.9, 1500, false, "two delays far apart fit equally well, -7000.000 ms and -9000.000 ms"},
        {"a rival below the bar", 1500, 900, none, 0.5, 1500, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Alignment a;
        a.inputCues = c.inputCues;
        a.comparedCues = c.inputCues > 0 && c.referenceCues > 0 ? 1500 : 0;
        a.matchedCues = c.matched;
        a.matchedShare = a.comparedCues > 0 ? double(c.matched) / a.comparedCues : 0;
        a.chanceShare = a.comparedCues > 0 ? 0.1 : 0;
        a.breakdownSeconds = c.breakdown;
        a.rivalStanding = c.rival;
        a.rivalledDelaySeconds = -7;
        a.rivalDelaySeconds = -9;
        EXPECT_EQ(refusalReason(a, {c.referenceCues, c.speech, 0}).toStdString(), c.reason);
    }
}

// The delays named are those tgshift would be given: an input's own offset
// (a VobSub index's) is made up at the speed found.
TEST(RefusalReason, NamesTheDelaysAsApplied)
{
    Alignment a;
    a.inputCues = a.comparedCues = 1500;
    a.matchedCues = 900;
    a.matchedShare = 0.6;
    a.chanceShare = 0.1;
    a.speed = 1.5;
    a.rivalStanding = 0.9;
    a.rivalledDelaySeconds = -7;
    a.rivalDelaySeconds = -9;
    EXPECT_EQ(refusalReason(a, {1500, false, 1000}).toStdString(),
              "two delays far apart fit equally well, -6500.000 ms and -8500.000 ms");
}

} // namespace
