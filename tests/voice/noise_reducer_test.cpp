// The noise reducer before the voice detector: what rises out of the
// background comes out as it went in, 6 ms later, and a steady background
// falls away.
#include "voice/noise_reducer.h"
#include "voice/webrtc_voice.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kDelaySamples = 48; // 6 ms at 8 kHz

// Noise of the given loudness, then from startSeconds on a chord of five
// tones in a voice's band, each of amplitude toneAmplitude.
std::vector<std::int16_t> noiseThenChord(double seconds, double noiseRms, double startSeconds, double toneAmplitude)
{
    QRandomGenerator random(11);
    std::vector<std::int16_t> samples(std::size_t(seconds * kVoiceRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kVoiceRate;
        // Uniform noise of that root mean square.
        double x = noiseRms * std::sqrt(12.0) * (random.generateDouble() - 0.5);
        if (t >= startSeconds)
            for (const double hz : {310.0, 730.0, 1190.0, 1870.0, 2630.0})
                x += toneAmplitude * std::sin(2 * kPi * hz * t);
        samples[i] = std::int16_t(std::lround(x));
    }
    return samples;
}

std::vector<std::int16_t> reduced(const std::vector<std::int16_t> &samples)
{
    NoiseReducer reducer;
    EXPECT_TRUE(reducer.isReady());
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t at = 0; at + kVoiceFrameSamples <= samples.size(); at += kVoiceFrameSamples)
        reducer.process(samples.data() + at, out.data() + at);
    return out;
}

double rms(const std::vector<double> &values)
{
    double sum = 0;
    for (const double v : values)
        sum += v * v;
    return std::sqrt(sum / double(values.size()));
}

// The samples of from..to seconds, shifted by shift samples.
std::vector<double> stretch(const std::vector<std::int16_t> &samples, double from, double to, std::size_t shift = 0)
{
    std::vector<double> values;
    for (std::size_t i = std::size_t(from * kVoiceRate); i < std::size_t(to * kVoiceRate); ++i)
        values.push_back(samples[i - shift]);
    return values;
}

} // namespace

// Over a faint background a loud sound is left as it is: out is in, 48
// samples later, within a few per cent (a wrong delay, scale or window
// leaves errors as large as the sound).
TEST(NoiseReducer, WhatRisesOutOfQuietComesOutAsItWentIn)
{
    const std::vector<std::int16_t> in = noiseThenChord(1.3, 20, 1.0, 3000);
    const std::vector<std::int16_t> out = reduced(in);
    const std::vector<double> wanted = stretch(in, 1.05, 1.25, kDelaySamples);
    const std::vector<double> got = stretch(out, 1.05, 1.25);
    std::vector<double> error(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i)
        error[i] = got[i] - wanted[i];
    EXPECT_LT(rms(error), 0.05 * rms(wanted));
}

// A steady background (4 s of noise) is brought down by more than 10 dB,
// while a chord 12 dB above it, once it comes, keeps its loudness.
TEST(NoiseReducer, SteadyNoiseFallsAndWhatStandsOutOfItStays)
{
    const double noiseRms = 1000;
    const double toneAmplitude = 1600; // five tones: 12 dB above the noise
    const std::vector<std::int16_t> in = noiseThenChord(4.4, noiseRms, 4.0, toneAmplitude);
    const std::vector<std::int16_t> out = reduced(in);
    const double noiseLeft = rms(stretch(out, 2.5, 3.9));
    EXPECT_LT(noiseLeft, noiseRms / std::sqrt(10.0));
    const double chordRms = toneAmplitude * std::sqrt(5.0 / 2);
    const double chordOut = rms(stretch(out, 4.05, 4.35));
    EXPECT_GT(chordOut, chordRms * 0.85);
    EXPECT_LT(chordOut, chordRms * 1.15);
}
