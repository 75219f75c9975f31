#pragma once

#include "sync/match_rule.h"
#include "timing/cue_span.h"

#include <cstddef>
#include <vector>

// A mapping under test: one speed, a delay per part, the part of each cue.
struct Mapping
{
    double speed = 1;
    std::vector<double> delays;
    std::vector<int> partOf; // per input cue, an index into delays

    double delayOf(std::size_t cue) const { return delays[std::size_t(partOf[cue])]; }
    std::vector<double> mappedStarts(const std::vector<CueSpan> &input) const
    {
        std::vector<double> mapped(input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
            mapped[i] = speed * input[i].start + delayOf(i);
        return mapped;
    }
    std::vector<double> mappedEnds(const std::vector<CueSpan> &input) const
    {
        std::vector<double> mapped(input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
            mapped[i] = speed * input[i].end + delayOf(i);
        return mapped;
    }
};

// Whether a least-squares fit over `points` times of this variance (in s^2)
// tells a speed: too few, or too close together in time, and a scatter of
// the times of a few tens of milliseconds would tilt the line more than any
// drift does, so the speed stays what it was.
bool spreadTellsSpeed(std::size_t points, double variance);

struct Point
{
    double x; // input time
    double y; // reference time
    int part;
};

// The pairs of input and reference times within tolerance under the
// mapping, start to start, and end to end where both have real ends.
std::vector<Point> pairsUnder(const Reference &reference, const std::vector<CueSpan> &input, const Mapping &mapping,
                              double tolerance);

// Least squares y = speed * x + delay of the point's part, one speed for
// all parts; the speed stays when the points cannot tell it (see
// spreadTellsSpeed) or when the fit leaves the neighbourhood of the
// candidate. Parts without points keep their delays.
void fitLines(const std::vector<Point> &points, double candidateSpeed, Mapping *mapping);

// Refines a mapping by fits over the cues it matches, with a tolerance that
// narrows as the mapping gets better, dropping the pairs far off the line.
void refine(const Reference &reference, const std::vector<CueSpan> &input, double candidateSpeed, Mapping *mapping);
