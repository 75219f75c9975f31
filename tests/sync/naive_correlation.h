#pragma once

// Rasters and correlations summed bin by bin, to check the transforms by.

#include "sync/correlator.h"

#include <algorithm>
#include <vector>

// The coverage of each bin, cue by cue, over [origin, origin + (length - 1) * step),
// each cue covering at least kShortestCoverSeconds.
inline std::vector<double> naiveRaster(const std::vector<CueSpan> &spans, double speed, double origin, double step, int length)
{
    std::vector<double> bins(std::size_t(length), 0.0);
    const double end = origin + (length - 1) * step;
    for (const CueSpan &s : spans) {
        const double a = std::max(origin, speed * s.start);
        const double b = std::min(end, std::max(speed * s.end, speed * s.start + kShortestCoverSeconds));
        for (int i = 0; i < length; ++i) {
            const double from = std::max(a, origin + i * step);
            const double to = std::min(b, origin + (i + 1) * step);
            if (to > from)
                bins[std::size_t(i)] += (to - from) / step;
        }
    }
    return bins;
}

inline double energyOf(const std::vector<double> &bins)
{
    double sum = 0;
    for (const double b : bins)
        sum += b * b;
    return sum;
}

// Lag k puts input bin i against reference bin i + k, circularly.
inline std::vector<double> naiveCorrelation(const std::vector<double> &referenceBins, const std::vector<double> &bins)
{
    const std::size_t length = bins.size();
    std::vector<double> sums(length, 0.0);
    for (std::size_t k = 0; k < length; ++k) {
        for (std::size_t i = 0; i < length; ++i)
            sums[k] += referenceBins[(i + k) % length] * bins[i];
    }
    return sums;
}
