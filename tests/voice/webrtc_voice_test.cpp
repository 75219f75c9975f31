// WebRTC's detector over a film longer than a chunk: the flags are one a
// frame, the same however the samples come, and the first chunk's are those
// of the detector alone.
#include "voice/webrtc_voice.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kChunkSamples = kVoiceChunkFrames * std::size_t(kVoiceFrameSamples);

// Seconds of a voice-like sound (harmonics of a gliding pitch, its
// loudness beating at a syllable's rate) a second at a time, between
// seconds of quiet noise.
std::vector<std::int16_t> soundtrack(double seconds)
{
    QRandomGenerator random(7);
    std::vector<std::int16_t> samples(std::size_t(seconds * kVoiceRate));
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kVoiceRate;
        double x = 300 * (random.generateDouble() - 0.5);
        if (int(t) % 2 == 0) {
            phase += 2 * kPi * (140 + 30 * std::sin(2 * kPi * 0.7 * t)) / kVoiceRate;
            double voice = 0;
            for (int h = 1; h <= 12; ++h)
                voice += std::sin(h * phase) / h;
            x += 4000 * voice * (0.6 + 0.4 * std::sin(2 * kPi * 4 * t));
        }
        samples[i] = std::int16_t(std::lround(x));
    }
    return samples;
}

// The flags of the samples fed in blocks of the sizes given (cycled), with
// silence of silenceSamples inserted at silenceAt.
std::vector<std::uint8_t> flagsOf(const std::vector<std::int16_t> &samples, const std::vector<std::size_t> &blocks,
                                  std::size_t silenceAt = 0, std::size_t silenceSamples = 0)
{
    WebRtcVoice voice;
    EXPECT_TRUE(voice.isReady());
    std::size_t at = 0;
    for (std::size_t k = 0; at < samples.size(); ++k) {
        std::size_t take = std::min(blocks[k % blocks.size()], samples.size() - at);
        if (silenceSamples > 0 && at < silenceAt && at + take >= silenceAt) {
            take = silenceAt - at;
            voice.feed(samples.data() + at, take);
            voice.feed(nullptr, silenceSamples);
            at += take;
            silenceSamples = 0;
            continue;
        }
        voice.feed(samples.data() + at, take);
        at += take;
    }
    return voice.finish();
}

std::size_t voicedIn(const std::vector<std::uint8_t> &flags, std::size_t from, std::size_t to)
{
    return std::size_t(std::count_if(flags.begin() + std::ptrdiff_t(from), flags.begin() + std::ptrdiff_t(to),
                                     [](std::uint8_t f) { return f != 0; }));
}

TEST(WebRtcVoice, ChunksFollowTheSamplesNotHowTheyAreFed)
{
    // Two chunks and a part of a third.
    const std::vector<std::int16_t> samples = soundtrack(2.2 * double(kChunkSamples) / kVoiceRate);
    const std::size_t frames = samples.size() / std::size_t(kVoiceFrameSamples);
    const std::vector<std::uint8_t> even = flagsOf(samples, {16000});
    ASSERT_EQ(even.size(), frames);
    EXPECT_EQ(flagsOf(samples, {1, 4999, 77, 160, 12345, 3}), even);
    // Voice is found in every chunk, the seams' warm-up dropped: each
    // second of the sound is voiced through most of its frames.
    for (std::size_t chunk = 0; chunk < 3; ++chunk) {
        const std::size_t from = chunk * kVoiceChunkFrames;
        const std::size_t to = std::min(frames, from + kVoiceChunkFrames);
        EXPECT_GT(voicedIn(even, from, to), (to - from) / 2 * 7 / 10) << "chunk " << chunk;
        EXPECT_LT(voicedIn(even, from, to), (to - from) / 2 * 13 / 10) << "chunk " << chunk;
    }

    // The first chunk is judged as by one detector from the start.
    const std::vector<std::int16_t> first(samples.begin(), samples.begin() + std::ptrdiff_t(kChunkSamples));
    const std::vector<std::uint8_t> alone = flagsOf(first, {16000});
    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), even.begin()));
}

// Silence stays whole in the chunk it begins in, even when it runs past the
// chunk's end; its frames are counted all the same.
TEST(WebRtcVoice, SilenceAcrossASeamIsCounted)
{
    const std::vector<std::int16_t> samples = soundtrack(1.3 * double(kChunkSamples) / kVoiceRate);
    const std::size_t silenceAt = kChunkSamples - 8000 * 30 + 41;
    const std::size_t silence = 8000 * 3600 + 17; // an hour
    const std::vector<std::uint8_t> flags = flagsOf(samples, {8000}, silenceAt, silence);
    ASSERT_EQ(flags.size(), (samples.size() + silence) / std::size_t(kVoiceFrameSamples));
    EXPECT_EQ(flagsOf(samples, {333, 9001}, silenceAt, silence), flags);
    const std::size_t silentFrom = silenceAt / std::size_t(kVoiceFrameSamples) + 100;
    EXPECT_EQ(voicedIn(flags, silentFrom, silentFrom + 360000 - 200), 0u);
    // After it, the sound's voice is found again.
    EXPECT_GT(voicedIn(flags, flags.size() - 10000, flags.size()), 3000u);
}

} // namespace
