#pragma once

#include "sync/correlator.h"
#include "sync/voting.h"
#include "timing/cue_span.h"

#include <utility>
#include <vector>

// The overview of the coarse search: a raster of this many bins, wider as
// the files are longer; a raster this short is searched at every speed.
// Scoring every speed in a long raster cost as much as all the rest of a
// sync of an everyday pair.
inline constexpr int kOverviewBins = 1 << 10;

// The coarse search's overview: the raster in `factor` times wider bins,
// the reference laid in it.
struct Overview
{
    Overview(const Raster &full, int factor, const std::vector<CueSpan> &reference)
        : raster(coarsened(full, factor)), factor(factor), correlator(raster.length)
    {
        correlator.takeReference(correlator.rasterize(reference, 1, raster.referenceStart, raster.step));
    }

    Raster raster;
    int factor;
    Correlator correlator;
};

// The coarse search: the best delay for each speed of the ranges (sorted,
// disjoint [first, second]), by the cross-correlation of the reference's
// cue coverage (laid in the correlator) with the spans'; the speeds whose
// score is a local best, best first. With an overview, only the speeds
// around the overview's best are scored.
std::vector<Candidate> coarseCandidates(Correlator &correlator, const Raster &raster, Overview *overview,
                                        const std::vector<std::pair<double, double>> &ranges,
                                        const std::vector<CueSpan> &spans);
