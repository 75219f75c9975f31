// From voice frames to speech: short pauses bridged, clicks dropped, steady
// music and flat noise not taken for speech.
#include "media/speech_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<VoiceFrame> frames(const char *pattern, float steadiness = 0.5f, float flatness = 0.03f)
{
    std::vector<VoiceFrame> out;
    for (const char *p = pattern; *p; ++p)
        out.push_back({*p == '#', steadiness, flatness});
    return out;
}

TEST(Speech, PausesBridgedClicksDropped)
{
    // 10 ms frames: speech 0.2 s, a 0.2 s pause, 0.3 s, a 0.3 s gap, 0.1 s
    // (a click), a 0.5 s gap, 0.2 s.
    const std::string pattern = std::string(20, '#') + std::string(20, '.') + std::string(30, '#')
                                + std::string(30, '.') + std::string(10, '#') + std::string(50, '.')
                                + std::string(20, '#');
    const std::vector<CueSpan> spans = speechSpans(speechFrames(frames(pattern.c_str()), 0.01), 0.01);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].start, 0.0, 1e-9); // not before the film
    EXPECT_NEAR(spans[0].end, 0.7, 1e-9);
    EXPECT_NEAR(spans[1].start, 1.6 - kOnsetLagSeconds, 1e-9);
    EXPECT_NEAR(spans[1].end, 1.8, 1e-9);
    EXPECT_TRUE(spans[1].hasEnd);
}

TEST(Speech, SteadyOrFlatVoiceIsNotSpeech)
{
    const std::string pattern(100, '#');
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(frames(pattern.c_str()), 0.01)), 1.0);
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(frames(pattern.c_str(), 0.95f), 0.01)), 0.0);
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(frames(pattern.c_str(), 0.2f, 0.5f), 0.01)), 0.0);
    // A single steady frame inside speech does not cut it.
    std::vector<VoiceFrame> mixed = frames(pattern.c_str());
    mixed[50].steadiness = 0.99f;
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(mixed, 0.01)), 1.0);
}

} // namespace
