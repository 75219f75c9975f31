#include "sync/speech.h"

#include "sync/drift.h"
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
// *fitted gets the pairs the last fit kept.
bool fitRange(const std::vector<double> &onsets, const std::vector<CueSpan> &input, std::size_t first,
              std::size_t last, bool holdSpeed, double *speed, double *delay, std::vector<Pair> *fitted)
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
        else
            kept = pairs;
        *fitted = std::move(kept);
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
    std::vector<AlignedPart> single;
    if (alignment->parts.empty())
        single.push_back({0, 0, alignment->delaySeconds, int(input.size()), 0});
    std::vector<AlignedPart> &parts = alignment->parts.empty() ? single : alignment->parts;
    // Each part's pairs, at a speed of its own when it is the only one (the
    // alignment's speed, when parts share one).
    const bool shared = parts.size() > 1;
    std::vector<TimedPair> timed;
    // Each part's fitted delay, the speed it was fitted at and the middle of
    // its pairs, to fit again from at the speed taken.
    std::vector<double> starts, fittedSpeeds(parts.size(), alignment->speed), middles(parts.size(), 0);
    for (const AlignedPart &part : parts)
        starts.push_back(part.delaySeconds);
    double speed = alignment->speed;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::size_t first = std::size_t(std::max(parts[k].firstCue, 0));
        const std::size_t last = std::min(input.size(), first + std::size_t(std::max(parts[k].cues, 0)));
        double s = alignment->speed, d = parts[k].delaySeconds;
        std::vector<Pair> pairs;
        if (!fitRange(onsets, input, first, last, shared, &s, &d, &pairs))
            continue;
        if (!shared)
            speed = s;
        starts[k] = d;
        fittedSpeeds[k] = s;
        for (const Pair &p : pairs) {
            timed.push_back({p.x, p.y, int(k)});
            middles[k] += p.x / double(pairs.size());
        }
    }
    if (timed.empty())
        return;
    // A drift must earn its place against 1 and the frame-rate ratios;
    // each part's delay is then fitted at the speed taken.
    const EarnedSpeed earned = earnedSpeed(timed, frameRateRatios(), speed);
    alignment->speed = earned.speed;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        AlignedPart &part = parts[k];
        const std::size_t first = std::size_t(std::max(part.firstCue, 0));
        const std::size_t last = std::min(input.size(), first + std::size_t(std::max(part.cues, 0)));
        double s = earned.speed;
        double d = starts[k] + (fittedSpeeds[k] - earned.speed) * middles[k];
        std::vector<Pair> pairs;
        if (fitRange(onsets, input, first, last, true, &s, &d, &pairs))
            part.delaySeconds = d;
    }
    std::vector<double> mapped;
    mapped.reserve(input.size());
    for (const AlignedPart &part : parts) {
        const std::size_t first = std::size_t(std::max(part.firstCue, 0));
        const std::size_t last = std::min(input.size(), first + std::size_t(std::max(part.cues, 0)));
        for (std::size_t i = first; i < last; ++i)
            mapped.push_back(earned.speed * input[i].start + part.delaySeconds);
    }
    alignment->closeLuck = luckWithin(speech, mapped, kCloseSeconds);
    // The alignment's delay stays that of its largest part.
    alignment->delaySeconds = std::max_element(parts.begin(), parts.end(),
                                               [](const AlignedPart &a, const AlignedPart &b) {
                                                   return a.matchedCues < b.matchedCues;
                                               })
                                      ->delaySeconds;
}
