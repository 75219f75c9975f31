#pragma once

#include "sync/line_fit.h"
#include "sync/match_rule.h"
#include "timing/cue_span.h"

#include <cstddef>
#include <vector>

// A mapping the coarse search found, to within a bin or two.
struct Candidate
{
    double speed;
    double delay;
    double score;
    double step;      // the width of a bin of the search that found it
    double speedStep; // the relative step between the speeds searched around it
};

// The delay near `delay` that most of the input cues [from, to) vote for
// (their starts mapped at speed, within kMatchSeconds of a reference
// start), searched `reach` seconds either way; *best gets the number of
// votes. `votes` is scratch space.
double votedDelay(const Reference &reference, const std::vector<CueSpan> &input, std::size_t from, std::size_t to,
                  double speed, double delay, double reach, std::vector<double> &votes, double *best);

// Refines a coarse candidate to within the first refinement tolerance: in
// stretches of the input kChunkSeconds long, the delay near the candidate's
// that most starts vote for; the line through the stretches' delays that
// most votes agree with gives speed and delay.
Mapping votedMapping(const Reference &reference, const std::vector<CueSpan> &input, const Candidate &candidate,
                     double inputLength);
