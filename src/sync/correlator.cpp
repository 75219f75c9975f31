#include "sync/correlator.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>

namespace {

// The coarse raster: bins of at least this many seconds, since a drift is
// searched in speed steps that shift the input's ends by a bin or two, and
// finer bins would need proportionally more speeds.
constexpr double kCoarseStep = 1.0;
// Transform lengths: powers of two, so that the transforms are fast; files
// longer than the largest get coarser bins, which the voting makes up for.
constexpr int kShortestRaster = 1 << 10;
constexpr int kLongestRaster = 1 << 12;
// FFTW's planner and some of its transforms allocate, and abort when that
// fails; before planning, this much memory beyond the transform's own (in
// bytes, and per bin) must be free, so that a limit fails here instead, as
// an ordinary std::bad_alloc.
constexpr std::size_t kFftwReserveBytes = std::size_t(8) << 20;
constexpr std::size_t kFftwReservePerBin = 64;

// A buffer aligned for FFTW's vector code, allocated by operator new so
// that running out of memory throws.
template <typename T>
class AlignedBuffer
{
public:
    explicit AlignedBuffer(std::size_t count)
        : data_(static_cast<T *>(::operator new(sizeof(T) * count, std::align_val_t(64))))
    {
    }
    ~AlignedBuffer() { ::operator delete(data_, std::align_val_t(64)); }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    T *get() const { return data_; }
    T &operator[](std::size_t i) const { return data_[i]; }

private:
    T *data_;
};

// Throws std::bad_alloc unless `bytes` could be allocated now.
void requireFreeMemory(std::size_t bytes)
{
    void *volatile probe = ::operator new(bytes);
    ::operator delete(probe);
}

// An FFTW plan, destroyed with its owner.
class Plan
{
public:
    explicit Plan(fftw_plan plan) : plan_(plan)
    {
        if (!plan_)
            throw std::bad_alloc();
    }
    ~Plan() { fftw_destroy_plan(plan_); }
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    void execute() const { fftw_execute(plan_); }

private:
    fftw_plan plan_;
};

} // namespace

struct Correlator::Buffers
{
    explicit Buffers(int length)
        : length(length),
          spectrumLength(length / 2 + 1),
          bins(std::size_t(length)),
          referenceSpectrum(std::size_t(spectrumLength)),
          spectrum(std::size_t(spectrumLength)),
          ramp(std::size_t(length) + 1),
          forward((requireFreeMemory(kFftwReserveBytes + kFftwReservePerBin * std::size_t(length)),
                   fftw_plan_dft_r2c_1d(length, bins.get(), spectrum.get(), FFTW_ESTIMATE))),
          backward(fftw_plan_dft_c2r_1d(length, spectrum.get(), bins.get(), FFTW_ESTIMATE))
    {
    }

    int length;
    int spectrumLength;
    AlignedBuffer<double> bins;
    AlignedBuffer<fftw_complex> referenceSpectrum;
    AlignedBuffer<fftw_complex> spectrum;
    AlignedBuffer<double> ramp;
    double referenceEnergy = 0;
    Plan forward;
    Plan backward;
};

Correlator::Correlator(int length) : buffers_(std::make_unique<Buffers>(length)) {}

Correlator::~Correlator() = default;

int Correlator::length() const
{
    return buffers_->length;
}

double Correlator::rasterize(const std::vector<CueSpan> &spans, double speed, double origin, double step)
{
    const int length = buffers_->length;
    double *const bins = buffers_->bins.get();
    double *const ramp = buffers_->ramp.get();
    std::fill(bins, bins + length, 0.0);
    std::fill(ramp, ramp + length + 1, 0.0);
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
    double running = 0;
    for (int i = 0; i < length; ++i) {
        running += ramp[i];
        bins[i] += running;
    }
    // Four sums, so that the additions need not wait on each other.
    double energy[4] = {0, 0, 0, 0};
    for (int i = 0; i + 3 < length; i += 4) {
        for (int k = 0; k < 4; ++k)
            energy[k] += bins[i + k] * bins[i + k];
    }
    return (energy[0] + energy[1]) + (energy[2] + energy[3]);
}

void Correlator::takeReference(double energy)
{
    Buffers &b = *buffers_;
    b.referenceEnergy = energy;
    b.forward.execute();
    std::memcpy(b.referenceSpectrum.get(), b.spectrum.get(), sizeof(fftw_complex) * std::size_t(b.spectrumLength));
}

void Correlator::correlateInBins()
{
    Buffers &b = *buffers_;
    b.forward.execute();
    for (int i = 0; i < b.spectrumLength; ++i) {
        const std::size_t k = std::size_t(i);
        const std::complex<double> r(b.referenceSpectrum[k][0], b.referenceSpectrum[k][1]);
        const std::complex<double> p(b.spectrum[k][0], b.spectrum[k][1]);
        const std::complex<double> product = r * std::conj(p);
        b.spectrum[k][0] = product.real();
        b.spectrum[k][1] = product.imag();
    }
    b.backward.execute();
}

std::vector<double> Correlator::correlation()
{
    Buffers &b = *buffers_;
    correlateInBins();
    std::vector<double> values(b.bins.get(), b.bins.get() + b.length);
    for (double &v : values)
        v /= b.length;
    return values;
}

double Correlator::correlate(double energy, int latestLag, int *lag)
{
    Buffers &b = *buffers_;
    if (energy == 0 || b.referenceEnergy == 0)
        return 0;
    correlateInBins();
    int best = 0;
    for (int k = 1; k < b.length; ++k) {
        if (b.bins[std::size_t(k)] > b.bins[std::size_t(best)])
            best = k;
    }
    *lag = best <= latestLag ? best : best - b.length;
    return b.bins[std::size_t(best)] / b.length / std::sqrt(b.referenceEnergy * energy);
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
    return r;
}
