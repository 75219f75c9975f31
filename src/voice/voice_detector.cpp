#include "voice/voice_detector.h"

#include "voice/frame_cutter.h"
#include "voice/sample_pipe.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// The spectrum of a frame: 32 ms of samples, which resolves the harmonics
// of a voice, at a power of two.
constexpr int kWindow = 256;
// Zero-padded to twice that, its autocorrelation does not wrap around.
constexpr int kPadded = 2 * kWindow;
// The bins compared, 125 Hz to 4 kHz, where voices have their formants.
constexpr int kFirstBin = 4;
constexpr int kLastBin = 127;
// Frames apart whose spectra are compared: speech changes within 40 ms,
// a held note or chord does not.
constexpr int kSteadinessLag = 4;
constexpr int kCompared = kLastBin - kFirstBin + 1;

// The natural logarithm to some 1e-4, from the float's exponent and a
// polynomial in its mantissa: the spectra are compared in shape, and libm's
// log was a tenth of the run.
inline float fastLog(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = int((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &bits, sizeof m); // 1 <= m < 2
    const float t = (m - 1) / (m + 1);  // log m = 2 atanh t
    const float t2 = t * t;
    const float log2Mantissa = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7)))) * 1.44269504f;
    return (float(exponent) + log2Mantissa) * 0.69314718f;
}

} // namespace

// Lags of the autocorrelation searched for a pitch: 62.5 to 400 Hz.
constexpr int kShortestPeriod = kVoiceRate / 400;
constexpr int kLongestPeriod = kVoiceRate / 62;

// The measures of each frame's spectrum.
struct VoiceDetector::Spectrum
{
    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum &) = delete;
    Spectrum &operator=(const Spectrum &) = delete;

    bool isReady() const { return forward && inverse; }
    // Measures the frame after the last, of these samples.
    VoiceFrame measure(const std::int16_t *frame);
    void measureShape(VoiceFrame *frame);
    void measurePitch(VoiceFrame *frame);

    std::array<double, kWindow> history{}; // the last kWindow samples, oldest first
    // The history zero-padded to twice its length, and its spectrum: the
    // even bins are the history's own, which the Hann window's three-bin
    // kernel turns into the windowed spectrum, and the powers of all give
    // the autocorrelation for the pitch.
    double *padded = nullptr;
    fftw_complex *spectrum = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    // Log spectra of the last kSteadinessLag + 1 frames, a ring.
    std::array<std::array<double, kCompared>, kSteadinessLag + 1> logSpectra{};
    std::size_t measured = 0;
    FrameCutter<VoiceFrame, kVoiceFrameSamples> frames;
    // Last: its thread stops before the rest goes.
    std::unique_ptr<SamplePipe> pipe;
};

VoiceDetector::Spectrum::Spectrum()
{
    // FFTW's planner is not safe on two threads at once: the plans are made
    // here, on the caller's.
    padded = static_cast<double *>(fftw_malloc(sizeof(double) * kPadded));
    spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * (kWindow + 1)));
    if (padded && spectrum) {
        forward = fftw_plan_dft_r2c_1d(kPadded, padded, spectrum, FFTW_ESTIMATE);
        inverse = fftw_plan_dft_c2r_1d(kPadded, spectrum, padded, FFTW_ESTIMATE);
    }
}

VoiceDetector::Spectrum::~Spectrum()
{
    pipe.reset();
    if (forward)
        fftw_destroy_plan(forward);
    if (inverse)
        fftw_destroy_plan(inverse);
    fftw_free(padded);
    fftw_free(spectrum);
}

VoiceDetector::VoiceDetector() : m_spectrum(std::make_unique<Spectrum>())
{
    if (!isReady())
        return;
    Spectrum *spectrum = m_spectrum.get();
    spectrum->pipe = std::make_unique<SamplePipe>([spectrum](const std::int16_t *samples, std::size_t count) {
        spectrum->frames.feed(samples, count, [spectrum](const std::int16_t *frame) { return spectrum->measure(frame); });
    });
}

VoiceDetector::~VoiceDetector() = default;

bool VoiceDetector::isReady() const
{
    return m_spectrum->isReady() && m_voice.isReady();
}

// The spectrum's shape under a Hann window (periodic, of kWindow): its
// flatness, level and likeness to that of kSteadinessLag frames before.
void VoiceDetector::Spectrum::measureShape(VoiceFrame *frame)
{
    Spectrum &m = *this;
    std::array<double, kCompared> &logSpectrum = m.logSpectra[m.measured % (kSteadinessLag + 1)];
    // Bin by bin first, then summed in order: the loops over the bins run
    // several bins at once.
    std::array<double, kCompared> power;
    for (int i = 0; i < kCompared; ++i) {
        const std::size_t bin = 2 * std::size_t(kFirstBin + i); // of the padded spectrum
        const fftw_complex &below = m.spectrum[bin - 2], &at = m.spectrum[bin], &above = m.spectrum[bin + 2];
        const double re = 0.5 * at[0] - 0.25 * (below[0] + above[0]);
        const double im = 0.5 * at[1] - 0.25 * (below[1] + above[1]);
        power[std::size_t(i)] = re * re + im * im + 1.0;
    }
    for (std::size_t i = 0; i < kCompared; ++i)
        logSpectrum[i] = fastLog(float(power[i]));
    double logSum = 0, sum = 0;
    for (std::size_t i = 0; i < kCompared; ++i) {
        logSum += logSpectrum[i];
        sum += power[i];
    }
    frame->flatness = float(std::exp(logSum / kCompared) / (sum / kCompared));
    frame->level = float(10 * std::log10(sum / kCompared));
    frame->steadiness = 0;
    if (m.measured < kSteadinessLag)
        return;
    const std::array<double, kCompared> &before = m.logSpectra[(m.measured - kSteadinessLag) % (kSteadinessLag + 1)];
    double ma = 0, mb = 0;
    for (int k = 0; k < kCompared; ++k) {
        ma += logSpectrum[std::size_t(k)];
        mb += before[std::size_t(k)];
    }
    ma /= kCompared;
    mb /= kCompared;
    double ab = 0, aa = 0, bb = 0;
    for (int k = 0; k < kCompared; ++k) {
        const double a = logSpectrum[std::size_t(k)] - ma, b = before[std::size_t(k)] - mb;
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }
    frame->steadiness = aa > 0 && bb > 0 ? float(ab / std::sqrt(aa * bb)) : 0;
}

// How periodic the frame is: the autocorrelation of its unwindowed samples
// (from their zero-padded spectrum) at its strongest lag among a voice's
// periods, against that at lag 0. A held note is near 1; speech, whose
// pitch glides and whose consonants are noise, lower.
void VoiceDetector::Spectrum::measurePitch(VoiceFrame *frame)
{
    Spectrum &m = *this;
    for (int k = 0; k <= kWindow; ++k) {
        m.spectrum[k][0] = m.spectrum[k][0] * m.spectrum[k][0] + m.spectrum[k][1] * m.spectrum[k][1];
        m.spectrum[k][1] = 0;
    }
    fftw_execute(m.inverse);
    frame->periodicity = 0;
    const double zero = m.padded[0];
    if (zero <= 0)
        return;
    // Normalised by the overlap, so that long lags are not penalised.
    double best = 0;
    for (int lag = kShortestPeriod; lag <= kLongestPeriod; ++lag)
        best = std::max(best, m.padded[lag] / (kWindow - lag));
    frame->periodicity = float(best * kWindow / zero);
}

VoiceFrame VoiceDetector::Spectrum::measure(const std::int16_t *samples)
{
    Spectrum &m = *this;
    VoiceFrame frame{};
    std::memmove(m.history.data(), m.history.data() + kVoiceFrameSamples,
                 sizeof(double) * (kWindow - kVoiceFrameSamples));
    for (int i = 0; i < kVoiceFrameSamples; ++i)
        m.history[std::size_t(kWindow - kVoiceFrameSamples) + std::size_t(i)] = samples[i];
    std::copy(m.history.begin(), m.history.end(), m.padded);
    std::fill(m.padded + kWindow, m.padded + kPadded, 0.0);
    fftw_execute(m.forward);
    measureShape(&frame);
    measurePitch(&frame); // last: it turns the spectrum into powers
    ++m.measured;
    return frame;
}

void VoiceDetector::feed(const std::int16_t *samples, std::size_t count)
{
    if (!isReady())
        return;
    // Of a long silence, blocks of the background's frames are left out
    // from its middle: the frames after it are judged as they would be.
    constexpr auto heard = std::size_t(kHeardSilenceSeconds * kVoiceRate);
    constexpr std::size_t block = kFloorBlock * kVoiceFrameSamples;
    if (!samples && count > heard) {
        const std::size_t leftOut = (count - heard) / block * block;
        const std::size_t middle = m_fed + (count - leftOut) / 2;
        m_leftOut.push_back({(middle + kVoiceFrameSamples - 1) / kVoiceFrameSamples, leftOut / kVoiceFrameSamples});
        count -= leftOut;
        m_fed += count;
        m_spectrum->pipe->push(nullptr, count);
        m_voice.feedSilence(count, leftOut);
        return;
    }
    m_fed += count;
    m_spectrum->pipe->push(samples, count);
    m_voice.feed(samples, count);
}

std::size_t VoiceDetector::leftOutFrames() const
{
    std::size_t frames = 0;
    for (const SilentRun &run : m_leftOut)
        frames += run.count;
    return frames;
}

// A span cannot hold a silence left out (kHeardSilenceSeconds / 2 of it
// stay on either side), so each moves by those before its start.
void VoiceDetector::restoreTimes(std::vector<CueSpan> *spans, double frameSeconds) const
{
    auto run = m_leftOut.begin();
    double shift = 0;
    for (CueSpan &span : *spans) {
        for (; run != m_leftOut.end() && double(run->frame) * frameSeconds <= span.start; ++run)
            shift += double(run->count) * frameSeconds;
        span.start += shift;
        span.end += shift;
    }
}

const std::vector<VoiceFrame> &VoiceDetector::finish()
{
    if (!isReady())
        return m_frames;
    m_spectrum->pipe->finish();
    // In place: a long film's frames take hundreds of megabytes.
    m_frames = m_spectrum->frames.takeFrames();
    const std::vector<std::uint8_t> voice = m_voice.finish();
    m_frames.resize(std::min(m_frames.size(), voice.size()));
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        m_frames[i].voice = voice[i] != 0;
    return m_frames;
}
