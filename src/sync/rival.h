#pragma once

#include "sync/match_rule.h"
#include "sync/start_correlation.h"
#include "timing/cue_span.h"

#include <cmath>
#include <cstddef>
#include <vector>

// Delays further apart than this are two answers, not the scatter of one:
// beyond the match tolerance either side of each, and beyond the steps of
// a delay in parts at ad breaks.
inline constexpr double kFarApartSeconds = 1.0;

// The best delay for a stretch of the input at least kFarApartSeconds from
// its own, over every delay the files allow, and how near it comes.
struct Rival
{
    double delay = std::nan(""); // NaN when no other delay matches any cue
    // Its luck over the own delay's (each the log of the probability of as
    // many matches by chance): 1 when it fits as well, near 0 when only
    // chance fits it.
    double standing = 0;
};

// Looks for rivals of the delays of stretches of one input, at one speed:
// the correlation of the starts of both files (each as a short pulse), in
// bins of a fifth of a second, shows every delay at once, and the best
// peaks far from the own delay are voted on and counted as the match rule
// counts. Memory running out throws std::bad_alloc, FFTW's included.
class RivalSearch
{
public:
    // Both sorted by start, not empty.
    RivalSearch(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input, double speed);

    // The rival of the delay of the input's cues [from, to).
    Rival rivalOf(const Reference &reference, const std::vector<CueSpan> &input, std::size_t from, std::size_t to,
                  double delay);

private:
    double speed_;
    double step_;
    double origin_;     // the input's first start, mapped by the speed
    double firstDelay_; // the delay of lag 0
    int latestLag_;
    std::vector<CueSpan> reference_;
    StartCorrelation correlation_;
};
