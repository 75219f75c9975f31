#include "sync/correlator.h"

#include "helpers/fftw_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The coarse raster: bins of at least this many seconds, since a drift is
// searched in speed steps that shift the input's ends by a bin or two, and
// finer bins would need proportionally more speeds.
constexpr double kCoarseStep = 1.0;
// Transform lengths: powers of two, so that the transforms are fast; files
// longer than the largest get coarser bins, which the voting makes up for.
constexpr int kShortestRaster = 1 << 10;
constexpr int kLongestRaster = 1 << 12;

} // namespace

// The transforms are complex, of the raster's length: a real raster in the
// real part alone, or two rasters at once, one in each part. FFTW plans a
// complex transform in a fiftieth of the time it takes to plan a real one,
// which on an everyday pair was a fifth of the whole search; and two
// correlations for one pair of complex transforms cost no more than two
// real pairs.
struct Correlator::Buffers
{
    explicit Buffers(int length)
        : length(length),
          bins(std::size_t(length)),
          ramp(std::size_t(length) + 1),
          signal(std::size_t(length)),
          spectrum(std::size_t(length)),
          referenceSpectrum(std::size_t(length)),
          forward((fftw::requireRoomToPlan(std::size_t(length)),
                   fftw_plan_dft_1d(length, signal.get(), spectrum.get(), FFTW_FORWARD, FFTW_ESTIMATE))),
          backward(fftw_plan_dft_1d(length, spectrum.get(), signal.get(), FFTW_BACKWARD, FFTW_ESTIMATE))
    {
    }

    // The peak of the correlation in one part of the signal (0 real, 1
    // imaginary): its lag and its value, normalised.
    double peak(int part, double energy, int latestLag, int *lag) const
    {
        const std::size_t n = std::size_t(length);
        std::size_t best = 0;
        double top = signal[0][part];
        for (std::size_t k = 1; k < n; ++k) {
            if (signal[k][part] > top) {
                top = signal[k][part];
                best = k;
            }
        }
        *lag = int(best) <= latestLag ? int(best) : int(best) - length;
        return top / length / std::sqrt(referenceEnergy * energy);
    }

    int length;
    fftw::AlignedBuffer<double> bins;
    fftw::AlignedBuffer<int> ramp; // counts of whole cues, so that the running sum is not a chain of float adds
    fftw::AlignedBuffer<fftw_complex> signal;
    fftw::AlignedBuffer<fftw_complex> spectrum;
    fftw::AlignedBuffer<fftw_complex> referenceSpectrum;
    double referenceEnergy = 0;
    fftw::Plan forward;
    fftw::Plan backward;
};

Correlator::Correlator(int length) : buffers_(std::make_unique<Buffers>(length)) {}

Correlator::~Correlator() = default;

int Correlator::length() const
{
    return buffers_->length;
}

double Correlator::rasterize(const std::vector<CueSpan> &spans, double speed, double origin, double step, Slot slot)
{
    const int length = buffers_->length;
    double *const bins = buffers_->bins.get();
    int *const ramp = buffers_->ramp.get();
    std::fill(bins, bins + length, 0.0);
    std::fill(ramp, ramp + length + 1, 0);
    const double last = length - 1;
    for (const CueSpan &span : spans) {
        const double start = (speed * span.start - origin) / step;
        const double from = std::max(0.0, start);
        const double to = std::min(last, std::max((speed * span.end - origin) / step, start + kShortestCoverSeconds / step));
        if (!(to > from))
            continue;
        const int first = int(from);
        const int final = int(to);
        if (first == final) {
            bins[first] += to - from;
            continue;
        }
        bins[first] += first + 1 - from;
        ramp[first + 1] += 1;
        ramp[final] -= 1;
        bins[final] += to - final;
    }
    fftw_complex *const signal = buffers_->signal.get();
    const int part = slot == Slot::Second ? 1 : 0;
    int running = 0;
    // Four sums, so that the additions need not wait on each other.
    double energy[4] = {0, 0, 0, 0};
    for (int i = 0; i < length; ++i) {
        running += ramp[i];
        const double bin = bins[i] + running;
        signal[i][part] = bin;
        if (slot == Slot::Only)
            signal[i][1] = 0;
        energy[i & 3] += bin * bin;
    }
    return (energy[0] + energy[1]) + (energy[2] + energy[3]);
}

void Correlator::takeReference(double energy)
{
    Buffers &b = *buffers_;
    b.referenceEnergy = energy;
    b.forward.execute();
    std::memcpy(b.referenceSpectrum.get(), b.spectrum.get(), sizeof(fftw_complex) * std::size_t(b.length));
}

void Correlator::correlateInSignal()
{
    Buffers &b = *buffers_;
    b.forward.execute();
    // The reference's spectrum times the conjugate of the input's.
    for (std::size_t k = 0; k < std::size_t(b.length); ++k)
        fftw::multiply(b.referenceSpectrum[k], b.spectrum[k][0], -b.spectrum[k][1], b.spectrum[k]);
    b.backward.execute();
}

double Correlator::correlate(double energy, int latestLag, int *lag)
{
    Buffers &b = *buffers_;
    if (energy == 0 || b.referenceEnergy == 0)
        return 0;
    correlateInSignal();
    return b.peak(0, energy, latestLag, lag);
}

void Correlator::correlateTwo(const double energy[2], int latestLag, int lag[2], double score[2])
{
    Buffers &b = *buffers_;
    if (b.referenceEnergy == 0) {
        lag[0] = lag[1] = 0;
        score[0] = score[1] = 0;
        return;
    }
    b.forward.execute();
    // With rasters a and b in one signal a + ib, of spectrum Z, the spectrum
    // at N - k is conj(A) + i conj(B) at k, since a and b are real: times
    // the reference's, its inverse is the correlation with a in the real
    // part and the one with b in the imaginary part.
    const std::size_t n = std::size_t(b.length);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const std::size_t mirror = (n - k) % n;
        const double z[2] = {b.spectrum[k][0], b.spectrum[k][1]};
        fftw::multiply(b.referenceSpectrum[k], b.spectrum[mirror][0], b.spectrum[mirror][1], b.spectrum[k]);
        fftw::multiply(b.referenceSpectrum[mirror], z[0], z[1], b.spectrum[mirror]);
    }
    b.backward.execute();
    for (int part = 0; part < 2; ++part) {
        lag[part] = 0;
        score[part] = energy[part] == 0 ? 0 : b.peak(part, energy[part], latestLag, &lag[part]);
    }
}

Raster rasterFor(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input, double fastest)
{
    Raster r;
    r.referenceStart = reference.front().start;
    double referenceEnd = r.referenceStart;
    for (const CueSpan &s : reference)
        referenceEnd = std::max(referenceEnd, s.end);
    // Each file from its own first cue, so that any offset works.
    r.inputStart = input.front().start;
    double inputEnd = r.inputStart;
    for (const CueSpan &s : input)
        inputEnd = std::max(inputEnd, s.end);
    r.inputLength = inputEnd - r.inputStart;
    // Lags up to the whole of either file, both ways, without wrapping.
    const double extent = (referenceEnd - r.referenceStart) + fastest * r.inputLength + 2;
    r.length = kShortestRaster;
    while (r.length < kLongestRaster && r.length * kCoarseStep < extent + 4 * kCoarseStep)
        r.length *= 2;
    r.step = std::max(kCoarseStep, extent / (r.length - 4));
    r.latestLag = int((referenceEnd - r.referenceStart) / r.step) + 1;
    r.extent = extent;
    r.referenceLength = referenceEnd - r.referenceStart;
    return r;
}

Raster coarsened(const Raster &raster, int factor)
{
    Raster r = raster;
    r.length = raster.length / factor;
    r.step = std::max(factor * raster.step, raster.extent / (r.length - 4));
    r.latestLag = int(raster.referenceLength / r.step) + 1;
    return r;
}
