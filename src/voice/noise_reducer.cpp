#include "voice/noise_reducer.h"

#include "voice/webrtc_voice.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Each spectrum is of the frame and the kOverlap samples before it, 128 in
// all (62.5 Hz a bin): the frame out is the sound kOverlap samples (6 ms)
// before the frame in, as WebRTC's own suppressor gave it.
constexpr int kHop = kVoiceFrameSamples;
constexpr int kLength = 128;
constexpr int kOverlap = kLength - kHop;
constexpr int kBins = kLength / 2 + 1;
constexpr double kPi = 3.14159265358979323846;

// Each bin's power is smoothed over some 60 ms, so that its minimum is the
// noise's level rather than a dip of it (over 30 ms, 0.7, more of the
// noise's flicker came through as voice).
constexpr double kSmoothing = 0.85;
// The minimum is taken over kWindows windows of kWindowFrames (1.5 s in
// all): longer than a word, so that a line's vowels do not count as noise;
// short enough to follow a scene's changing background.
constexpr int kWindowFrames = 25;
constexpr int kWindows = 6;
// The noise is taken as this many times that minimum. Measured on the
// voiced films (bench/speech_recall) and the espeak-ng films: twice, about
// the smoothed minimum's own bias, let the noise's flicker through as voice
// (7 false stretches on the readers' 5.1 film against 3); four times found
// no fewer and was behind on AAC.
constexpr double kNoiseOverMinimum = 3.0;
// The weight of the last frame's cleaned power in the signal-to-noise ratio
// the gain is made from (the decision-directed estimate): the noise left is
// then a steady hiss, not the flicker of single bins a detector takes for
// voice (0.95 let more through).
constexpr double kPriorWeight = 0.98;
// What is left of a bin of noise (-16.5 dB): 0.09 left more flicker to be
// heard as voice, 0.25 lost some of the quiet lines.
constexpr double kLeastGain = 0.15;
// Bins below this (under 94 Hz: hum, rumble, wind) are taken out, in place
// of WebRTC's high-pass filter (the voiced films gave the same with
// either): the detector's lowest band starts at 80 Hz, and a voice has
// little there (a cut under 156 Hz lost precision).
constexpr int kLowestBin = 2;

} // namespace

struct NoiseReducer::State
{
    double *time = nullptr;
    fftw_complex *spectrum = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    std::array<double, kLength> window{};
    std::array<double, kOverlap> previous{}; // the last samples in
    std::array<double, kOverlap> overlap{};  // the last spectrum's samples still to go out
    std::array<double, kBins> smoothed{};
    std::array<double, kBins> windowMinimum{}; // of the window being filled
    std::array<std::array<double, kBins>, kWindows> minima{}; // of the last windows, a ring
    std::array<double, kBins> pastMinimum{}; // the least of minima
    std::array<double, kBins> cleanPower{};  // the last frame's, after its gain
    int framesInWindow = 0;
    int windowsFilled = 0;
    bool started = false;

    void endWindow();
};

NoiseReducer::NoiseReducer() : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.time = static_cast<double *>(fftw_malloc(sizeof(double) * kLength));
    s.spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * kBins));
    if (s.time && s.spectrum) {
        s.forward = fftw_plan_dft_r2c_1d(kLength, s.time, s.spectrum, FFTW_ESTIMATE);
        s.inverse = fftw_plan_dft_c2r_1d(kLength, s.spectrum, s.time, FFTW_ESTIMATE);
    }
    // Flat but for its ends, which rise as a sine and fall as a cosine, in
    // and out: where two spectra overlap, the squares sum to 1.
    s.window.fill(1);
    for (int i = 0; i < kOverlap; ++i) {
        const double angle = kPi / 2 * (i + 0.5) / kOverlap;
        s.window[std::size_t(i)] = std::sin(angle);
        s.window[std::size_t(kHop) + std::size_t(i)] = std::cos(angle);
    }
    s.pastMinimum.fill(HUGE_VAL);
}

NoiseReducer::~NoiseReducer()
{
    State &s = *m_state;
    if (s.forward)
        fftw_destroy_plan(s.forward);
    if (s.inverse)
        fftw_destroy_plan(s.inverse);
    fftw_free(s.time);
    fftw_free(s.spectrum);
}

bool NoiseReducer::isReady() const
{
    return m_state->forward && m_state->inverse;
}

void NoiseReducer::State::endWindow()
{
    minima[std::size_t(windowsFilled % kWindows)] = windowMinimum;
    ++windowsFilled;
    pastMinimum.fill(HUGE_VAL);
    for (int w = 0; w < std::min(windowsFilled, kWindows); ++w)
        for (std::size_t b = 0; b < kBins; ++b)
            pastMinimum[b] = std::min(pastMinimum[b], minima[std::size_t(w)][b]);
    framesInWindow = 0;
}

void NoiseReducer::process(const std::int16_t *in, std::int16_t *out)
{
    State &s = *m_state;
    for (int i = 0; i < kOverlap; ++i)
        s.time[i] = s.previous[std::size_t(i)] * s.window[std::size_t(i)];
    for (int i = 0; i < kHop; ++i)
        s.time[kOverlap + i] = double(in[i]) * s.window[std::size_t(kOverlap) + std::size_t(i)];
    for (int i = 0; i < kOverlap; ++i)
        s.previous[std::size_t(i)] = in[kHop - kOverlap + i];
    fftw_execute(s.forward);

    const double weight = s.started ? kPriorWeight : 0;
    const double smoothing = s.started ? kSmoothing : 0;
    for (std::size_t b = 0; b < kBins; ++b) {
        double *const bin = s.spectrum[b];
        const double power = bin[0] * bin[0] + bin[1] * bin[1];
        s.smoothed[b] = smoothing * s.smoothed[b] + (1 - smoothing) * power;
        s.windowMinimum[b] = s.framesInWindow == 0 ? s.smoothed[b] : std::min(s.windowMinimum[b], s.smoothed[b]);
        const double noise = std::max(kNoiseOverMinimum * std::min(s.windowMinimum[b], s.pastMinimum[b]), 1.0);
        const double posterior = power / noise;
        const double prior = weight * s.cleanPower[b] / noise + (1 - weight) * std::max(posterior - 1, 0.0);
        const double gain = b < kLowestBin ? 0.0 : std::max(prior / (1 + prior), kLeastGain);
        s.cleanPower[b] = gain * gain * power;
        bin[0] *= gain;
        bin[1] *= gain;
    }
    s.started = true;
    if (++s.framesInWindow == kWindowFrames)
        s.endWindow();

    fftw_execute(s.inverse);
    // FFTW's inverse is unscaled: kLength times the samples.
    for (int i = 0; i < kLength; ++i)
        s.time[i] *= s.window[std::size_t(i)] / kLength;
    for (int i = 0; i < kHop; ++i) {
        const double value = std::clamp(s.time[i] + (i < kOverlap ? s.overlap[std::size_t(i)] : 0.0), -32768.0, 32767.0);
        out[i] = std::int16_t(value < 0 ? value - 0.5 : value + 0.5);
    }
    for (int i = 0; i < kOverlap; ++i)
        s.overlap[std::size_t(i)] = s.time[kHop + i];
}
