#include "sync/speech.h"

#include "sync/line_fit.h"

#include <algorithm>
#include <cmath>

namespace {

// The refinement's tolerances, from what the coarse alignment leaves (about
// kMatchSeconds) down to the scatter of onsets around cue starts.
constexpr double kOnsetTolerances[] = {0.35, 0.25, 0.2, 0.2};
// A fitted speed further than this from the alignment's is a bad fit.
constexpr double kMostSpeedChange = 0.002;
// Pairs further off the line than this many times the median are dropped.
constexpr double kOutlierFactor = 3;

struct Pair
{
    double x; // input start
    double y; // onset
};

double nearestOnset(const std::vector<double> &onsets, double t)
{
    const auto it = std::lower_bound(onsets.begin(), onsets.end(), t);
    if (it == onsets.end())
        return onsets.back();
    if (it == onsets.begin())
        return *it;
    return t - *(it - 1) < *it - t ? *(it - 1) : *it;
}

// The least-squares line through the pairs; its speed stays *speed when
// holdSpeed, or when the starts cannot tell it (spreadTellsSpeed).
void fit(const std::vector<Pair> &pairs, bool holdSpeed, double *speed, double *delay)
{
    const double n = double(pairs.size());
    double mx = 0, my = 0;
    for (const Pair &p : pairs) {
        mx += p.x;
        my += p.y;
    }
    mx /= n;
    my /= n;
    double sxx = 0, sxy = 0;
    for (const Pair &p : pairs) {
        sxx += (p.x - mx) * (p.x - mx);
        sxy += (p.x - mx) * (p.y - my);
    }
    double fitted = *speed;
    if (!holdSpeed && spreadTellsSpeed(pairs.size(), sxx / n)) {
        const double s = sxy / sxx;
        if (std::fabs(s / *speed - 1) <= kMostSpeedChange)
            fitted = s;
    }
    *speed = fitted;
    *delay = my - fitted * mx;
}


// Fits the starts of the cues [first, last) of input to the onsets, from
// *speed and *delay on; false, leaving both, when too few pairs remain.
bool fitRange(const std::vector<double> &onsets, const std::vector<CueSpan> &input, std::size_t first,
              std::size_t last, bool holdSpeed, double *speed, double *delay)
{
    double fittedSpeed = *speed;
    double fittedDelay = *delay;
    for (const double tolerance : kOnsetTolerances) {
        std::vector<Pair> pairs;
        for (std::size_t i = first; i < last; ++i) {
            const double mapped = fittedSpeed * input[i].start + fittedDelay;
            const double onset = nearestOnset(onsets, mapped);
            if (std::fabs(onset - mapped) <= tolerance)
                pairs.push_back({input[i].start, onset});
        }
        if (pairs.size() < std::size_t(kMinimumCues))
            return false;
        double s = fittedSpeed, d = fittedDelay;
        fit(pairs, holdSpeed, &s, &d);
        std::vector<double> residuals;
        residuals.reserve(pairs.size());
        for (const Pair &p : pairs)
            residuals.push_back(std::fabs(p.y - (s * p.x + d)));
        std::vector<double> sorted = residuals;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        const double limit = kOutlierFactor * sorted[sorted.size() / 2] + 0.001;
        std::vector<Pair> kept;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            if (residuals[k] <= limit)
                kept.push_back(pairs[k]);
        }
        if (kept.size() >= std::size_t(kMinimumCues))
            fit(kept, holdSpeed, &s, &d);
        fittedSpeed = s;
        fittedDelay = d;
    }
    *speed = fittedSpeed;
    *delay = fittedDelay;
    return true;
}

} // namespace

void fitStartsToOnsets(const std::vector<CueSpan> &speech, const std::vector<CueSpan> &input, Alignment *alignment)
{
    if (speech.empty() || input.empty())
        return;
    std::vector<double> onsets;
    onsets.reserve(speech.size());
    for (const CueSpan &s : speech)
        onsets.push_back(s.start);
    if (alignment->parts.size() <= 1) {
        fitRange(onsets, input, 0, input.size(), false, &alignment->speed, &alignment->delaySeconds);
        if (!alignment->parts.empty())
            alignment->parts.front().delaySeconds = alignment->delaySeconds;
        return;
    }
    // Parts share the speed of the whole; each has its own delay, fitted on
    // its own cues. The alignment's delay stays that of its largest part.
    for (AlignedPart &part : alignment->parts) {
        double speed = alignment->speed;
        const std::size_t first = std::size_t(std::max(part.firstCue, 0));
        const std::size_t last = std::min(input.size(), first + std::size_t(std::max(part.cues, 0)));
        fitRange(onsets, input, first, last, true, &speed, &part.delaySeconds);
    }
    alignment->delaySeconds = std::max_element(alignment->parts.begin(), alignment->parts.end(),
                                               [](const AlignedPart &a, const AlignedPart &b) {
                                                   return a.matchedCues < b.matchedCues;
                                               })
                                      ->delaySeconds;
}
