#pragma once

#include "timing/cue_span.h"

#include <cstddef>
#include <memory>
#include <vector>

// The cue starts of some of a file's cues [from, to), each a pulse of
// kShortestCoverSeconds, mapped by speed and laid in bins from origin on.
struct StartTrain
{
    const std::vector<CueSpan> &spans;
    std::size_t from;
    std::size_t to;
    double speed;
    double origin;
};

// The correlation of two trains of starts at every lag at once, by FFT
// (FFTW). Both trains share one complex signal, the reference's in its real
// part and the input's in its imaginary part: two transforms, where the
// rival search's fine bins over both files make long ones. Memory running out throws std::bad_alloc, FFTW's
// included.
class StartCorrelation
{
public:
    explicit StartCorrelation(int length);
    ~StartCorrelation();
    StartCorrelation(const StartCorrelation &) = delete;
    StartCorrelation &operator=(const StartCorrelation &) = delete;

    int length() const;

    // Correlates the trains in bins `step` seconds wide. False when either
    // has no pulse in the bins; otherwise at(k) is then the correlation at
    // lag k (input bin i against reference bin i + k, circularly), a lag
    // below 0 at k + length.
    bool correlate(const StartTrain &reference, const StartTrain &input, double step);
    double at(int k) const;
    // The lags (as at()'s k) where the correlation is at least `least` and
    // a local best: above the lag before, and not below the one after.
    std::vector<int> peaks(double least) const;

private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
};
