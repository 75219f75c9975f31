#include "media/voice_detector.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// The detector's second most selective setting: at its most selective it
// misses a third of natural voices' speech frames (62 % found of recorded
// readers', against 81 % here), and the gates after it tell music and
// noise from speech better than it does.
constexpr webrtc::VoiceDetection::Likelihood kLikelihood = webrtc::VoiceDetection::kLowLikelihood;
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
// Frames of silence measured before the rest are copied: well past the
// window (4 frames) and the frames compared, and a second for the noise
// suppressor to settle on it.
constexpr std::size_t kSilenceMeasuredFrames = 100;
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

struct VoiceDetector::Module
{
    std::unique_ptr<webrtc::AudioProcessing> processing;
    webrtc::AudioFrame frame;
    std::array<double, kWindow> history{};  // the last kWindow samples, oldest first
    std::array<double, kWindow> window{};   // Hann window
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

    ~Module()
    {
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
};

VoiceDetector::VoiceDetector() : m_module(std::make_unique<Module>())
{
    Module &m = *m_module;
    m.samples = static_cast<double *>(fftw_malloc(sizeof(double) * kWindow));
    m.spectrum = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * kBins));
    m.correlation = static_cast<double *>(fftw_malloc(sizeof(double) * 2 * kWindow));
    m.powers = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * (kWindow + 1)));
    if (m.samples && m.spectrum)
        m.plan = fftw_plan_dft_r2c_1d(kWindow, m.samples, m.spectrum, FFTW_ESTIMATE);
    if (m.correlation && m.powers) {
        m.pitchForward = fftw_plan_dft_r2c_1d(2 * kWindow, m.correlation, m.powers, FFTW_ESTIMATE);
        m.inverse = fftw_plan_dft_c2r_1d(2 * kWindow, m.powers, m.correlation, FFTW_ESTIMATE);
    }
    for (int i = 0; i < kWindow; ++i)
        m.window[std::size_t(i)] = 0.5 - 0.5 * std::cos(2 * kPi * i / kWindow);

    m.processing.reset(webrtc::AudioProcessing::Create());
    webrtc::AudioProcessing *processing = m.processing.get();
    using AP = webrtc::AudioProcessing;
    if (!m.plan || !m.pitchForward || !m.inverse || !processing
        || processing->Initialize(kVoiceRate, kVoiceRate, kVoiceRate, AP::kMono, AP::kMono, AP::kMono) != AP::kNoError
        // The noise suppressor takes out what is steady (a score's held
        // chords, hum, hiss) before the detector looks for voice.
        || processing->high_pass_filter()->Enable(true) != AP::kNoError
        || processing->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh) != AP::kNoError
        || processing->noise_suppression()->Enable(true) != AP::kNoError
        || processing->voice_detection()->Enable(true) != AP::kNoError
        || processing->voice_detection()->set_likelihood(kLikelihood) != AP::kNoError
        || processing->voice_detection()->set_frame_size_ms(10) != AP::kNoError)
        m.processing.reset();
    m_pending.reserve(kVoiceFrameSamples);
}

VoiceDetector::~VoiceDetector() = default;

bool VoiceDetector::isReady() const
{
    return m_module->processing != nullptr;
}

// How periodic the frame is: the autocorrelation of its unwindowed samples
// (from their zero-padded spectrum) at its strongest lag among a voice's
// periods, against that at lag 0. A held note is near 1; speech, whose
// pitch glides and whose consonants are noise, lower.
void VoiceDetector::measurePitch(VoiceFrame *frame)
{
    Module &m = *m_module;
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

void VoiceDetector::measure(VoiceFrame *frame)
{
    Module &m = *m_module;
    std::memmove(m.history.data(), m.history.data() + kVoiceFrameSamples,
                 sizeof(double) * (kWindow - kVoiceFrameSamples));
    for (int i = 0; i < kVoiceFrameSamples; ++i)
        m.history[std::size_t(kWindow - kVoiceFrameSamples) + std::size_t(i)] = m_pending[std::size_t(i)];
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
}

void VoiceDetector::feedSilence(std::size_t count)
{
    static const std::array<std::int16_t, kVoiceFrameSamples> zeros{};
    for (std::size_t frame = 0; frame < kSilenceMeasuredFrames && count > 0; ++frame) {
        const std::size_t take = std::min(count, zeros.size());
        feed(zeros.data(), take);
        count -= take;
    }
    if (count == 0)
        return;
    const VoiceFrame alike = m_frames.back();
    m_frames.insert(m_frames.end(), count / zeros.size(), alike);
    feed(zeros.data(), count % zeros.size());
}

void VoiceDetector::feed(const std::int16_t *samples, std::size_t count)
{
    if (!samples) {
        feedSilence(count);
        return;
    }
    webrtc::AudioProcessing *processing = m_module->processing.get();
    webrtc::AudioFrame &audio = m_module->frame;
    while (count > 0) {
        const std::size_t take = std::min(count, std::size_t(kVoiceFrameSamples) - m_pending.size());
        m_pending.insert(m_pending.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (m_pending.size() < std::size_t(kVoiceFrameSamples))
            return;
        VoiceFrame frame{};
        measure(&frame);
        audio.UpdateFrame(0, 0, m_pending.data(), kVoiceFrameSamples, kVoiceRate, webrtc::AudioFrame::kNormalSpeech,
                          webrtc::AudioFrame::kVadUnknown, 1);
        frame.voice = processing && processing->ProcessStream(&audio) == webrtc::AudioProcessing::kNoError
                      && processing->voice_detection()->stream_has_voice();
        m_frames.push_back(frame);
        m_pending.clear();
    }
}
