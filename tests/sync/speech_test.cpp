// The starts-only fit of a subtitle's cues to a film's speech onsets.
#include "sync/speech.h"

#include <gtest/gtest.h>

namespace {

TEST(Speech, StartsFitToOnsetsIgnoringEnds)
{
    // Onsets every 3.1 s; the input's cues start 0.42 s before them
    // (scattered by up to 60 ms) and end whenever.
    std::vector<CueSpan> speech, input;
    for (int i = 0; i < 80; ++i) {
        const double onset = 20 + 3.1 * i + 0.4 * (i % 3);
        speech.push_back({onset, onset + 1.2, true});
        const double scatter = 0.06 * ((i * 7) % 5 - 2) / 2;
        input.push_back({onset - 0.42 + scatter, onset + 2.5 + 0.1 * (i % 4), true});
    }
    Alignment alignment;
    alignment.speed = 1;
    alignment.delaySeconds = 0.2; // what a coarse alignment leaves
    fitStartsToOnsets(speech, input, &alignment);
    EXPECT_NEAR(alignment.delaySeconds, 0.42, 0.01);
    EXPECT_NEAR(alignment.speed, 1, 1e-4);
    // Every start lies within 30 ms of its onset at the mapping fitted.
    EXPECT_LT(alignment.closeLuck, -30);
}

} // namespace
