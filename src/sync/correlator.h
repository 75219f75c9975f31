#pragma once

#include "timing/cue_span.h"

#include <memory>
#include <vector>

// A cue covers at least this long in a raster: cues whose end is their
// start (or before it) must weigh in the correlation too, and a moment a
// cue shows is never much shorter.
inline constexpr double kShortestCoverSeconds = 0.5;

// Cross-correlates rasters of cue coverage with a reference raster by FFT
// (FFTW): the reference's spectrum is kept, and any number of inputs are
// correlated against it. Memory running out throws std::bad_alloc, FFTW's
// included.
class Correlator
{
public:
    explicit Correlator(int length);
    ~Correlator();
    Correlator(const Correlator &) = delete;
    Correlator &operator=(const Correlator &) = delete;

    int length() const;

    // Where a raster goes: the only one, or the first or second of two
    // correlated at once (the first rasterised before the second).
    enum class Slot { Only, First, Second };

    // Rasterises the spans, mapped by speed, from `origin` on, in bins
    // `step` seconds wide: each bin gets the share of it that cues cover
    // (each at least kShortestCoverSeconds), overlapping cues adding up.
    // O(spans + bins), by a difference array. Returns the raster's energy.
    double rasterize(const std::vector<CueSpan> &spans, double speed, double origin, double step,
                     Slot slot = Slot::Only);

    // Keeps the raster now in the bins as the reference.
    void takeReference(double energy);

    // Correlates the raster now in the bins (of the given energy) with the
    // reference; *lag gets the best lag, from -(length - latestLag) to
    // latestLag, and the result is the correlation there, normalised.
    double correlate(double energy, int latestLag, int *lag);

    // As correlate(), for the two rasters now in the First and Second
    // slots at once, at the cost of one.
    void correlateTwo(const double energy[2], int latestLag, int lag[2], double score[2]);

private:
    // Leaves the correlation of the Only slot's raster with the reference
    // in the signal's real part.
    void correlateInSignal();

    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
};

// The geometry of the coarse search for a pair of files.
struct Raster
{
    double referenceStart;
    double inputStart;
    double inputLength;
    double step;
    int length;
    int latestLag; // lags above this put the input before the reference's first cue
    double extent; // the seconds the raster must hold: both files, side by side
    double referenceLength;
};

// The raster that holds both files (sorted by start, not empty) from each
// one's first cue, with lags up to the whole of either, both ways, for
// speeds up to `fastest`.
Raster rasterFor(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input, double fastest);

// The same files in `factor` times fewer bins (length a multiple of factor).
Raster coarsened(const Raster &raster, int factor);
