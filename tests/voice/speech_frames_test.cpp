// From voice frames to speech: short pauses bridged, clicks dropped; steady
// music, flat noise, held notes and sound that does not rise out of the
// film's background not taken for speech; each onset where its sound rises.
#include "voice/speech_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr float kSpeechDb = 60;
constexpr float kBackgroundDb = 30;

// '#' a frame of voice, '.' one of background, 30 dB quieter; '+' background
// as loud as speech (where speech is about to begin).
std::vector<VoiceFrame> frames(const std::string &pattern, float steadiness = 0.5f, float flatness = 0.03f,
                               float periodicity = 0.7f)
{
    std::vector<VoiceFrame> out;
    for (char c : pattern)
        out.push_back({c == '#', steadiness, flatness, c == '.' ? kBackgroundDb : kSpeechDb, periodicity});
    return out;
}

std::vector<CueSpan> spansOf(const std::vector<VoiceFrame> &voice)
{
    return speechSpans(speechFrames(voice, 0.01), voice, 0.01);
}

// Two seconds of background around what is tested, for the gates to
// measure the background by.
const std::string kQuiet(200, '.');

TEST(Speech, PausesBridgedClicksDropped)
{
    // 10 ms frames: speech 0.2 s, a 0.2 s pause, 0.3 s, a 0.3 s gap, 0.1 s
    // (a click), a 0.5 s gap, 0.2 s.
    const std::string pattern = std::string(20, '#') + std::string(20, '.') + std::string(30, '#')
                                + std::string(30, '.') + std::string(10, '#') + std::string(50, '.')
                                + std::string(20, '#') + kQuiet;
    const std::vector<CueSpan> spans = spansOf(frames(pattern));
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].start, 0.0, 1e-9); // not before the film
    EXPECT_NEAR(spans[0].end, 0.7, 1e-9);
    EXPECT_NEAR(spans[1].start, 1.6 - kOnsetLagSeconds, 1e-9);
    EXPECT_NEAR(spans[1].end, 1.8, 1e-9);
    EXPECT_TRUE(spans[1].hasEnd);
}

TEST(Speech, SteadyFlatPeriodicOrBuriedVoiceIsNotSpeech)
{
    const std::string pattern = kQuiet + std::string(100, '#') + kQuiet;
    const double speech = 100.0 / double(pattern.size());
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(frames(pattern), 0.01)), speech);
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(frames(pattern, 0.95f), 0.01)), 0.0);
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(frames(pattern, 0.2f, 0.5f), 0.01)), 0.0);
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(frames(pattern, 0.5f, 0.03f, 0.97f), 0.01)), 0.0);
    // A single steady frame inside speech does not cut it.
    std::vector<VoiceFrame> mixed = frames(pattern);
    mixed[250].steadiness = 0.99f;
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(mixed, 0.01)), speech);
    // Voice all along at one level (a crowd, a song that never stops) does
    // not stand out of its background.
    EXPECT_DOUBLE_EQ(speechShare(speechFrames(frames(std::string(500, '#')), 0.01)), 0.0);
}

TEST(Speech, OnsetIsWhereTheSoundRises)
{
    // The gates mark speech 0.1 s after its sound rises: the onset goes back
    // to the rise, never further than kOnsetSearchSeconds.
    std::vector<VoiceFrame> late = frames(kQuiet + std::string(10, '+') + std::string(50, '#') + kQuiet);
    std::vector<CueSpan> spans = spansOf(late);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].start, 2.0 - kOnsetLagSeconds, 1e-9);
    late = frames(kQuiet + std::string(50, '+') + std::string(50, '#') + kQuiet);
    spans = spansOf(late);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].start, 2.5 - kOnsetSearchSeconds - kOnsetLagSeconds, 1e-9);
    // A crowd's voice before a line, at the background's level, is marked
    // with the line: the line starts where it rises out of the crowd.
    const std::string crowd = kQuiet + std::string(100, '#') + std::string(60, '#') + kQuiet;
    std::vector<VoiceFrame> early = frames(crowd);
    for (std::size_t i = 200; i < 300; ++i)
        early[i].level = kBackgroundDb;
    spans = spansOf(early);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].start, 3.0 - kOnsetLagSeconds, 1e-9);
}

} // namespace
