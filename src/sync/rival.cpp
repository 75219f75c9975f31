#include "sync/rival.h"

#include "sync/correlator.h"
#include "sync/voting.h"

#include <algorithm>
#include <numeric>

namespace {

// Bins this fine keep the pulses of two starts within the match tolerance
// of each other overlapping, and the peaks of the correlation apart...
constexpr double kRivalStep = 0.2;
// ...in at most so many bins (8 MiB of buffers; some fourteen hours of both
// files together at kRivalStep): longer files get coarser bins, which the
// voting makes up for.
constexpr int kLongestRivalRaster = 1 << 18;
// The highest peaks of the correlation that are voted on and counted: the
// correlation ranks delays by pairs of starts near each other, the match
// rule by cues matched one to one, and the two may swap close places.
constexpr std::size_t kRivalPeaks = 4;

// The length of a raster of `extent` seconds in steps of at least
// kRivalStep: a power of two, or one times 5/4 or 3/2, so that the
// transforms are fast and at most a fifth of the bins is spare.
int rasterLength(double extent)
{
    int power = 1 << 10;
    while (true) {
        for (const int length : {power, power / 4 * 5, power / 2 * 3}) {
            if (length >= kLongestRivalRaster || (length - 4) * kRivalStep >= extent)
                return std::min(length, kLongestRivalRaster);
        }
        power *= 2;
    }
}

// How a delay fares on the input's cues [from, to).
struct Fit
{
    double luck;   // log10 of the probability that chance matches as many, by the match rule's local chance
    double offset; // the mean distance from the cues matched to their reference starts
};

Fit fitAt(const Reference &reference, const std::vector<CueSpan> &input, std::size_t from, std::size_t to, double speed,
          double delay)
{
    const std::vector<double> mapped = mappedStarts(input, from, to, speed, delay);
    const std::vector<int> pair = pairOneToOne(reference.starts, mapped, kMatchSeconds);
    int matched = 0;
    double offset = 0;
    for (std::size_t i = 0; i < pair.size(); ++i) {
        if (pair[i] < 0)
            continue;
        ++matched;
        offset += reference.starts[std::size_t(pair[i])] - mapped[i];
    }
    std::vector<std::size_t> cues(mapped.size());
    std::iota(cues.begin(), cues.end(), std::size_t(0));
    return {luckOf(reference, mapped, cues, matched), matched > 0 ? offset / matched : 0};
}

// The seconds of the reference's starts, and of both files' side by side.
double referenceSpan(const std::vector<CueSpan> &reference)
{
    return reference.back().start - reference.front().start + kShortestCoverSeconds;
}

double extentOf(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input, double speed)
{
    return referenceSpan(reference) + speed * (input.back().start - input.front().start) + 3 * kShortestCoverSeconds;
}

} // namespace

RivalSearch::RivalSearch(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input, double speed)
    : speed_(speed),
      step_(kRivalStep),
      origin_(speed * input.front().start),
      firstDelay_(reference.front().start - origin_),
      latestLag_(0),
      reference_(reference),
      correlation_(rasterLength(extentOf(reference, input, speed)))
{
    step_ = std::max(kRivalStep, extentOf(reference, input, speed) / (correlation_.length() - 4));
    // Lags up to the whole of either file, both ways, without wrapping.
    latestLag_ = int(referenceSpan(reference) / step_) + 1;
}

Rival RivalSearch::rivalOf(const Reference &reference, const std::vector<CueSpan> &input, std::size_t from,
                           std::size_t to, double delay)
{
    Rival rival;
    const StartTrain references{reference_, 0, reference_.size(), 1, reference_.front().start};
    if (!correlation_.correlate(references, {input, from, to, speed_, origin_}, step_))
        return rival;
    const int length = correlation_.length();
    const auto value = [&](int k) { return correlation_.at(k); };
    const auto delayOf = [&](int k) { return firstDelay_ + (k <= latestLag_ ? k : k - length) * step_; };
    // The peaks far from the own delay: local bests of at least one pair's
    // overlap (a pulse's bins, less the transform's rounding).
    const double least = 0.5 * kShortestCoverSeconds / step_;
    std::vector<int> peaks = correlation_.peaks(least);
    peaks.erase(std::remove_if(peaks.begin(), peaks.end(),
                               [&](int k) { return std::fabs(delayOf(k) - delay) < kFarApartSeconds; }),
                peaks.end());
    const std::size_t kept = std::min(kRivalPeaks, peaks.size());
    std::partial_sort(peaks.begin(), peaks.begin() + std::ptrdiff_t(kept), peaks.end(),
                      [&](int a, int b) { return value(a) > value(b); });
    peaks.resize(kept);

    const double own = -fitAt(reference, input, from, to, speed_, delay).luck;
    std::vector<double> votes;
    for (const int k : peaks) {
        double most = 0;
        const double voted = votedDelay(reference, input, from, to, speed_, delayOf(k), kShortestCoverSeconds + step_,
                                        votes, &most);
        // Centred on the starts it matches, as the least squares centre the
        // delay found.
        const double centred = voted + fitAt(reference, input, from, to, speed_, voted).offset;
        if (std::fabs(centred - delay) < kFarApartSeconds)
            continue;
        const double luck = -fitAt(reference, input, from, to, speed_, centred).luck;
        const double standing = own > 0 ? luck / own : 0;
        if (std::isnan(rival.delay) || standing > rival.standing) {
            rival.delay = centred;
            rival.standing = standing;
        }
    }
    return rival;
}
