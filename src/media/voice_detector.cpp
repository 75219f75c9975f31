#include "media/voice_detector.h"

#include "media/frame_cutter.h"
#include "media/sample_pipe.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// The spectrum of a frame: 32 ms of samples, which resolves the harmonics
// of a voice, at a power of two.
constexpr int kWindow = 256;
constexpr int kBins = kWindow / 2 + 1;
// The bins compared, 125 Hz to 4 kHz, where voices have their formants.
constexpr int kFirstBin = 4;
constexpr int kLastBin = 127;
// Frames apart whose spectra are compared: speech changes within 40 ms,
// a held note or chord does not.
constexpr int kSteadinessLag = 4;
constexpr int kCompared = kLastBin - kFirstBin + 1;
constexpr double kPi = 3.14159265358979323846;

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

    bool isReady() const { return plan && pitchForward && inverse; }
    // Measures the frame after the last, of these samples.
    VoiceFrame measure(const std::int16_t *frame);
    void measurePitch(VoiceFrame *frame);

    std::array<double, kWindow> history{}; // the last kWindow samples, oldest first
    std::array<double, kWindow> window{};  // Hann window
    double *samples = nullptr;
    fftw_complex *spectrum = nullptr;
    fftw_plan plan = nullptr;
    double *correlation = nullptr;
    fftw_complex *powers = nullptr;
    fftw_plan pitchForward = nullptr;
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
    samples = static_cast<double *>(fftw_malloc(sizeof(double) * kWindow));
    spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * kBins));
    correlation = static_cast<double *>(fftw_malloc(sizeof(double) * 2 * kWindow));
    powers = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * (kWindow + 1)));
    if (samples && spectrum)
        plan = fftw_plan_dft_r2c_1d(kWindow, samples, spectrum, FFTW_ESTIMATE);
    if (correlation && powers) {
        pitchForward = fftw_plan_dft_r2c_1d(2 * kWindow, correlation, powers, FFTW_ESTIMATE);
        inverse = fftw_plan_dft_c2r_1d(2 * kWindow, powers, correlation, FFTW_ESTIMATE);
    }
    for (int i = 0; i < kWindow; ++i)
        window[std::size_t(i)] = 0.5 - 0.5 * std::cos(2 * kPi * i / kWindow);
}

VoiceDetector::Spectrum::~Spectrum()
{
    pipe.reset();
    if (plan)
        fftw_destroy_plan(plan);
    if (pitchForward)
        fftw_destroy_plan(pitchForward);
    if (inverse)
        fftw_destroy_plan(inverse);
    fftw_free(correlation);
    fftw_free(powers);
    fftw_free(samples);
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

// How periodic the frame is: the autocorrelation of its unwindowed samples
// (from their zero-padded spectrum) at its strongest lag among a voice's
// periods, against that at lag 0. A held note is near 1; speech, whose
// pitch glides and whose consonants are noise, lower.
void VoiceDetector::Spectrum::measurePitch(VoiceFrame *frame)
{
    Spectrum &m = *this;
    for (int i = 0; i < 2 * kWindow; ++i)
        m.correlation[i] = i < kWindow ? m.history[std::size_t(i)] : 0;
    fftw_execute(m.pitchForward);
    for (int k = 0; k <= kWindow; ++k) {
        m.powers[k][0] = m.powers[k][0] * m.powers[k][0] + m.powers[k][1] * m.powers[k][1];
        m.powers[k][1] = 0;
    }
    fftw_execute(m.inverse);
    frame->periodicity = 0;
    const double zero = m.correlation[0];
    if (zero <= 0)
        return;
    // Normalised by the overlap, so that long lags are not penalised.
    double best = 0;
    for (int lag = kShortestPeriod; lag <= kLongestPeriod; ++lag)
        best = std::max(best, m.correlation[lag] / (kWindow - lag));
    frame->periodicity = float(best * kWindow / zero);
}

VoiceFrame VoiceDetector::Spectrum::measure(const std::int16_t *samples)
{
    Spectrum &m = *this;
    VoiceFrame measures{};
    VoiceFrame *const frame = &measures;
    std::memmove(m.history.data(), m.history.data() + kVoiceFrameSamples,
                 sizeof(double) * (kWindow - kVoiceFrameSamples));
    for (int i = 0; i < kVoiceFrameSamples; ++i)
        m.history[std::size_t(kWindow - kVoiceFrameSamples) + std::size_t(i)] = samples[i];
    for (int i = 0; i < kWindow; ++i)
        m.samples[i] = m.history[std::size_t(i)] * m.window[std::size_t(i)];
    fftw_execute(m.plan);
    std::array<double, kCompared> &logSpectrum = m.logSpectra[m.measured % (kSteadinessLag + 1)];
    double logSum = 0, sum = 0;
    for (int k = kFirstBin; k <= kLastBin; ++k) {
        const double power = m.spectrum[k][0] * m.spectrum[k][0] + m.spectrum[k][1] * m.spectrum[k][1] + 1.0;
        const double logPower = fastLog(float(power));
        logSpectrum[std::size_t(k - kFirstBin)] = logPower;
        logSum += logPower;
        sum += power;
    }
    frame->flatness = float(std::exp(logSum / kCompared) / (sum / kCompared));
    frame->level = float(10 * std::log10(sum / kCompared));
    measurePitch(frame);
    frame->steadiness = 0;
    if (m.measured >= kSteadinessLag) {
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
    ++m.measured;
    return measures;
}

void VoiceDetector::feed(const std::int16_t *samples, std::size_t count)
{
    if (!isReady())
        return;
    m_spectrum->pipe->push(samples, count);
    m_voice.feed(samples, count);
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
