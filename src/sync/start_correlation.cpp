#include "sync/start_correlation.h"

#include "helpers/fftw_buffers.h"
#include "sync/correlator.h"

#include <algorithm>
#include <cstring>

struct StartCorrelation::Buffers
{
    explicit Buffers(int length)
        : length(length),
          buffer(2 * std::size_t(length)),
          signal(buffer.get()),
          spectrum(buffer.get() + length),
          forward((fftw::requireRoomToPlan(std::size_t(length)),
                   fftw_plan_dft_1d(length, signal, spectrum, FFTW_FORWARD, FFTW_ESTIMATE))),
          backward(fftw_plan_dft_1d(length, spectrum, signal, FFTW_BACKWARD, FFTW_ESTIMATE))
    {
    }

    // Adds the train's pulses to one part of the signal (0 real, 1
    // imaginary), each bin the share of it a pulse covers; false when none
    // falls in the bins.
    bool lay(const StartTrain &train, double step, int part)
    {
        const double last = length - 1;
        const double width = kShortestCoverSeconds / step;
        bool any = false;
        for (std::size_t i = train.from; i < train.to; ++i) {
            const double start = (train.speed * train.spans[i].start - train.origin) / step;
            const double from = std::max(0.0, start);
            const double to = std::min(last, start + width);
            if (!(to > from))
                continue;
            any = true;
            const int first = int(from);
            const int final = int(to);
            if (first == final) {
                signal[std::size_t(first)][part] += to - from;
                continue;
            }
            signal[std::size_t(first)][part] += first + 1 - from;
            for (int k = first + 1; k < final; ++k)
                signal[std::size_t(k)][part] += 1;
            signal[std::size_t(final)][part] += to - final;
        }
        return any;
    }

    int length;
    // The signal and its spectrum, side by side: FFTW plans a transform in
    // place at several times the cost.
    fftw::AlignedBuffer<fftw_complex> buffer;
    fftw_complex *signal;
    fftw_complex *spectrum;
    fftw::Plan forward;
    fftw::Plan backward;
};

StartCorrelation::StartCorrelation(int length) : buffers_(std::make_unique<Buffers>(length)) {}

StartCorrelation::~StartCorrelation() = default;

int StartCorrelation::length() const
{
    return buffers_->length;
}

bool StartCorrelation::correlate(const StartTrain &reference, const StartTrain &input, double step)
{
    Buffers &b = *buffers_;
    const std::size_t n = std::size_t(b.length);
    std::memset(static_cast<void *>(b.signal), 0, sizeof(fftw_complex) * n);
    const bool laid = b.lay(reference, step, 0);
    if (!(b.lay(input, step, 1) && laid))
        return false;
    b.forward.execute();
    // With the reference r and the input x in one signal r + ix of spectrum
    // Z, R(k) = (Z(k) + conj Z(N-k)) / 2 and X(k) = (Z(k) - conj Z(N-k)) / 2i,
    // so that the correlation's spectrum R conj X is
    // i (Z(k) + conj Z(N-k)) (conj Z(k) - Z(N-k)) / 4 at k, and its
    // conjugate at N - k: the correlation is real.
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const std::size_t mirror = (n - k) % n;
        const double a[2] = {b.spectrum[k][0], b.spectrum[k][1]};
        const double m[2] = {b.spectrum[mirror][0], b.spectrum[mirror][1]};
        const double sum[2] = {a[0] + m[0], a[1] - m[1]};       // Z(k) + conj Z(N-k)
        const double difference[2] = {a[0] - m[0], -a[1] - m[1]}; // conj Z(k) - Z(N-k)
        fftw_complex product;
        fftw::multiply(sum, difference[0], difference[1], product);
        // Times i / 4.
        const double re = -0.25 * product[1];
        const double im = 0.25 * product[0];
        b.spectrum[k][0] = re;
        b.spectrum[k][1] = im;
        b.spectrum[mirror][0] = re;
        b.spectrum[mirror][1] = -im;
    }
    b.backward.execute();
    return true;
}

double StartCorrelation::at(int k) const
{
    return buffers_->signal[std::size_t(k)][0] / buffers_->length;
}

std::vector<int> StartCorrelation::peaks(double least) const
{
    const Buffers &b = *buffers_;
    const int n = b.length;
    // On the transform's unscaled values: one scaling instead of one a lag.
    const double floor = least * n;
    std::vector<int> found;
    for (int k = 0; k < n; ++k) {
        const double v = b.signal[k][0];
        if (v >= floor && v > b.signal[(k + n - 1) % n][0] && v >= b.signal[(k + 1) % n][0])
            found.push_back(k);
    }
    return found;
}
