#include "sync/alignment.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <new>

namespace {

// --- Tunables of the search, each with its reason.

// The coarse raster: bins of at least this many seconds, since a drift is
// searched in speed steps that shift the input's ends by a bin or two, and
// finer bins would need proportionally more speeds.
constexpr double kCoarseStep = 1.0;
// Transform lengths: powers of two, so that the transforms are fast; files
// longer than the largest get coarser bins, which the voting makes up for.
constexpr int kShortestRaster = 1 << 10;
constexpr int kLongestRaster = 1 << 12;
// Speed steps shift the input's far end by at most so many bins against its
// first cue: the correlation's peak still stands out, and the voting reaches
// that far.
constexpr double kSpeedSmearBins = 2;
// Coarse candidates refined further: speeds close to each other (1 and
// 1.001) may swap places in the coarse ranking.
constexpr std::size_t kCandidates = 6;
// The voting: stretches of the input this long keep a residual speed error
// of the coarse grid well under kMatchSeconds...
constexpr double kChunkSeconds = 600;
// ...vote for delays in steps this fine...
constexpr double kVoteStep = 0.05;
// ...and agree on a line through their delays to within this, the closer
// the more (a line between two parts must not gather half of each).
constexpr double kChunkAgreement = 0.25;
// The least-squares refinement narrows its tolerance through these, in
// seconds, dropping the pairs far off the line on the way.
constexpr double kRefineTolerances[] = {0.6, 0.4, 0.3, 0.3};
// A fitted speed that leaves its candidate by more than this is a fit gone
// astray (pairs of a wrong mapping), not a drift.
constexpr double kMostSpeedCorrection = 0.02;
// A fit tells a speed only over cues spread this far (variance of their
// times, in s^2): closer together, the speed stays the candidate's.
constexpr double kLeastSpreadForSpeed = 100;
// The local chance: reference time this far either side of a mapped start,
// a scene or two, shows how densely the reference's starts lie there.
constexpr double kChanceWindowSeconds = 30;
// Parts: at most so many delays are looked for...
constexpr int kMostDelays = 12;
// ...a break of the delay between two cues costs as many matches as this,
// so that chance matches of a stray delay do not cut a part in pieces.
constexpr double kBreakPenalty = 5;
// A found speed this close to a frame-rate ratio may be a staircase of
// delays at that ratio instead.
constexpr double kSnapReach = 0.001;
// Two delays closer than this are one delay: the match tolerance covers both.
constexpr double kDistinctDelays = 2 * kMatchSeconds;
// Cues that belong at a delay further than this from their part's are a
// compromise no file may be written with (when a fifth of the matches).
constexpr double kFarOff = 1.0;
// FFTW's planner and some of its transforms allocate, and abort when that
// fails; before planning, this much memory beyond the transform's own (in
// bytes, and per bin) must be free, so that a limit fails here instead, as
// an ordinary std::bad_alloc.
constexpr std::size_t kFftwReserveBytes = std::size_t(8) << 20;
constexpr std::size_t kFftwReservePerBin = 64;

// A buffer aligned for FFTW's vector code, allocated by operator new so
// that running out of memory throws.
template <typename T>
class AlignedBuffer
{
public:
    explicit AlignedBuffer(std::size_t count)
        : data_(static_cast<T *>(::operator new(sizeof(T) * count, std::align_val_t(64))))
    {
    }
    ~AlignedBuffer() { ::operator delete(data_, std::align_val_t(64)); }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    T *get() const { return data_; }
    T &operator[](std::size_t i) const { return data_[i]; }

private:
    T *data_;
};

// Throws std::bad_alloc unless `bytes` could be allocated now.
void requireFreeMemory(std::size_t bytes)
{
    void *volatile probe = ::operator new(bytes);
    ::operator delete(probe);
}

// An FFTW plan, destroyed with its owner.
class Plan
{
public:
    explicit Plan(fftw_plan plan) : plan_(plan)
    {
        if (!plan_)
            throw std::bad_alloc();
    }
    ~Plan() { fftw_destroy_plan(plan_); }
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    void execute() const { fftw_execute(plan_); }

private:
    fftw_plan plan_;
};

// Cross-correlates rasters with a reference raster by FFT: the reference's
// spectrum is kept, and any number of inputs are correlated against it.
class Correlator
{
public:
    explicit Correlator(int length)
        : length_(length),
          spectrumLength_(length / 2 + 1),
          bins_(std::size_t(length)),
          referenceSpectrum_(std::size_t(spectrumLength_)),
          spectrum_(std::size_t(spectrumLength_)),
          ramp_(std::size_t(length) + 1),
          forward_((requireFreeMemory(kFftwReserveBytes + kFftwReservePerBin * std::size_t(length)),
                    fftw_plan_dft_r2c_1d(length, bins_.get(), spectrum_.get(), FFTW_ESTIMATE))),
          backward_(fftw_plan_dft_c2r_1d(length, spectrum_.get(), bins_.get(), FFTW_ESTIMATE))
    {
    }

    int length() const { return length_; }

    // Rasterises the spans, mapped by speed, from `origin` on, in bins
    // `step` seconds wide: each bin gets the share of it that cues cover,
    // overlapping cues adding up. O(spans + bins), by a difference array.
    // Returns the raster's energy.
    double rasterize(const std::vector<CueSpan> &spans, double speed, double origin, double step)
    {
        double *const bins = bins_.get();
        double *const ramp = ramp_.get();
        std::fill(bins, bins + length_, 0.0);
        std::fill(ramp, ramp + length_ + 1, 0.0);
        const double last = length_ - 1;
        for (const CueSpan &span : spans) {
            const double from = std::max(0.0, (speed * span.start - origin) / step);
            const double to = std::min(last, (speed * span.end - origin) / step);
            if (!(to > from))
                continue;
            const int first = int(from);
            const int final = int(to);
            if (first == final) {
                bins[first] += to - from;
                continue;
            }
            bins[first] += first + 1 - from;
            ramp[first + 1] += 1;
            ramp[final] -= 1;
            bins[final] += to - final;
        }
        double running = 0;
        for (int i = 0; i < length_; ++i) {
            running += ramp[i];
            bins[i] += running;
        }
        // Four sums, so that the additions need not wait on each other.
        double energy[4] = {0, 0, 0, 0};
        for (int i = 0; i + 3 < length_; i += 4) {
            for (int k = 0; k < 4; ++k)
                energy[k] += bins[i + k] * bins[i + k];
        }
        return (energy[0] + energy[1]) + (energy[2] + energy[3]);
    }

    // Keeps the raster now in the bins as the reference.
    void takeReference(double energy)
    {
        referenceEnergy_ = energy;
        forward_.execute();
        std::memcpy(referenceSpectrum_.get(), spectrum_.get(), sizeof(fftw_complex) * std::size_t(spectrumLength_));
    }

    // Correlates the raster now in the bins (of the given energy) with the
    // reference; *lag gets the best lag, from -(length - latestLag) to
    // latestLag, and the result is the correlation there, normalised.
    double correlate(double energy, int latestLag, int *lag)
    {
        if (energy == 0 || referenceEnergy_ == 0)
            return 0;
        forward_.execute();
        for (int i = 0; i < spectrumLength_; ++i) {
            const std::complex<double> r(referenceSpectrum_[std::size_t(i)][0], referenceSpectrum_[std::size_t(i)][1]);
            const std::complex<double> p(spectrum_[std::size_t(i)][0], spectrum_[std::size_t(i)][1]);
            const std::complex<double> product = r * std::conj(p);
            spectrum_[std::size_t(i)][0] = product.real();
            spectrum_[std::size_t(i)][1] = product.imag();
        }
        backward_.execute();
        int best = 0;
        for (int k = 1; k < length_; ++k) {
            if (bins_[std::size_t(k)] > bins_[std::size_t(best)])
                best = k;
        }
        *lag = best <= latestLag ? best : best - length_;
        return bins_[std::size_t(best)] / length_ / std::sqrt(referenceEnergy_ * energy);
    }

private:
    int length_;
    int spectrumLength_;
    AlignedBuffer<double> bins_;
    AlignedBuffer<fftw_complex> referenceSpectrum_;
    AlignedBuffer<fftw_complex> spectrum_;
    AlignedBuffer<double> ramp_;
    double referenceEnergy_ = 0;
    Plan forward_;
    Plan backward_;
};

// The reference as the matching sees it.
struct Reference
{
    std::vector<double> starts; // sorted
    std::vector<double> ends;   // sorted; real ends only
    double firstStart = 0;
    double lastStart = 0;
    double lastEnd = 0;
    // The union of kMatchSeconds around every start, as disjoint zones,
    // with the zones' total length before each: the local chance.
    std::vector<double> zoneFrom, zoneTo, zoneBefore;

    explicit Reference(const std::vector<CueSpan> &spans)
    {
        for (const CueSpan &s : spans) {
            starts.push_back(s.start);
            if (s.hasEnd)
                ends.push_back(s.end);
            lastEnd = std::max(lastEnd, s.end);
        }
        std::sort(starts.begin(), starts.end());
        std::sort(ends.begin(), ends.end());
        firstStart = starts.front();
        lastStart = starts.back();
        lastEnd = std::max(lastEnd, lastStart);
        double total = 0;
        for (const double x : starts) {
            if (!zoneTo.empty() && x - kMatchSeconds <= zoneTo.back()) {
                total += x + kMatchSeconds - zoneTo.back();
                zoneTo.back() = x + kMatchSeconds;
                continue;
            }
            zoneFrom.push_back(x - kMatchSeconds);
            zoneTo.push_back(x + kMatchSeconds);
            zoneBefore.push_back(total);
            total += 2 * kMatchSeconds;
        }
    }

    // The length of the zones before x.
    double zonesBefore(double x) const
    {
        const auto it = std::upper_bound(zoneFrom.begin(), zoneFrom.end(), x);
        if (it == zoneFrom.begin())
            return 0;
        const std::size_t i = std::size_t(it - zoneFrom.begin()) - 1;
        return zoneBefore[i] + std::min(x, zoneTo[i]) - zoneFrom[i];
    }

    // The share of the reference's time near x that lies within
    // kMatchSeconds of a start: the chance that a start placed there at
    // random matches.
    double chanceAt(double x) const
    {
        const double from = std::max(x - kChanceWindowSeconds, firstStart - kMatchSeconds);
        const double to = std::min(x + kChanceWindowSeconds, lastStart + kMatchSeconds);
        if (!(to > from))
            return 1;
        return std::min(1.0, (zonesBefore(to) - zonesBefore(from)) / (to - from));
    }
};

// For each time of `mapped`, the index of the value of sorted within
// tolerance it is paired with, or -1: each value of sorted goes to at most
// one time, the nearest of those that have it nearest. NaN times pair with
// nothing.
std::vector<int> pairOneToOne(const std::vector<double> &sorted, const std::vector<double> &mapped, double tolerance)
{
    std::vector<int> pair(mapped.size(), -1);
    if (sorted.empty())
        return pair;
    std::vector<int> owner(sorted.size(), -1);
    // The times come mostly in order: the first value not below each is
    // found by walking on from the last one's.
    std::size_t above = 0;
    double last = -INFINITY;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        const double x = mapped[i];
        if (std::isnan(x))
            continue;
        if (x < last)
            above = std::size_t(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
        while (above < sorted.size() && sorted[above] < x)
            ++above;
        last = x;
        const std::size_t j = above == sorted.size() ? above - 1
                : above == 0 || sorted[above] - x <= x - sorted[above - 1] ? above
                                                                          : above - 1;
        const double distance = std::fabs(sorted[j] - x);
        if (!(distance <= tolerance))
            continue;
        const int previous = owner[j];
        if (previous >= 0 && std::fabs(sorted[j] - mapped[std::size_t(previous)]) <= distance)
            continue;
        if (previous >= 0)
            pair[std::size_t(previous)] = -1;
        owner[j] = int(i);
        pair[i] = int(j);
    }
    return pair;
}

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
};

// Which input cues start where a reference cue starts, one to one, under
// one speed and delay.
std::vector<bool> matchedUnder(const Reference &reference, const std::vector<CueSpan> &input, double speed,
                               double delay)
{
    std::vector<double> mapped(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        mapped[i] = speed * input[i].start + delay;
    const std::vector<int> pair = pairOneToOne(reference.starts, mapped, kMatchSeconds);
    std::vector<bool> matched(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        matched[i] = pair[i] >= 0;
    return matched;
}

struct Point
{
    double x; // input time
    double y; // reference time
    int part;
};

// The pairs of input and reference times within tolerance under the
// mapping, start to start, and end to end where both have real ends.
std::vector<Point> pairsUnder(const Reference &reference, const std::vector<CueSpan> &input, const Mapping &mapping,
                              double tolerance)
{
    std::vector<Point> points;
    const std::vector<double> mapped = mapping.mappedStarts(input);
    const std::vector<int> startPair = pairOneToOne(reference.starts, mapped, tolerance);
    std::vector<double> mappedEnds(input.size(), std::nan(""));
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (startPair[i] >= 0)
            points.push_back({input[i].start, reference.starts[std::size_t(startPair[i])], mapping.partOf[i]});
        if (input[i].hasEnd)
            mappedEnds[i] = mapping.speed * input[i].end + mapping.delayOf(i);
    }
    const std::vector<int> endPair = pairOneToOne(reference.ends, mappedEnds, tolerance);
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (endPair[i] >= 0)
            points.push_back({input[i].end, reference.ends[std::size_t(endPair[i])], mapping.partOf[i]});
    }
    return points;
}

// Least squares y = speed * x + delay of the point's part, one speed for
// all parts; the speed stays when the points cannot tell it (too few, or
// too close together in time) or when the fit leaves the neighbourhood of
// the candidate. Parts without points keep their delays.
void fitLines(const std::vector<Point> &points, double candidateSpeed, Mapping *mapping)
{
    const std::size_t parts = mapping->delays.size();
    std::vector<double> sumX(parts), sumY(parts), count(parts);
    for (const Point &p : points) {
        sumX[std::size_t(p.part)] += p.x;
        sumY[std::size_t(p.part)] += p.y;
        count[std::size_t(p.part)] += 1;
    }
    double sxx = 0, sxy = 0;
    for (const Point &p : points) {
        const std::size_t k = std::size_t(p.part);
        const double dx = p.x - sumX[k] / count[k];
        sxx += dx * dx;
        sxy += dx * (p.y - sumY[k] / count[k]);
    }
    const double n = double(points.size());
    double speed = sxx > 0 ? sxy / sxx : 0;
    if (points.size() < 4 || sxx / n < kLeastSpreadForSpeed
        || !(std::fabs(speed / candidateSpeed - 1) < kMostSpeedCorrection))
        speed = mapping->speed;
    mapping->speed = speed;
    for (std::size_t k = 0; k < parts; ++k) {
        if (count[k] > 0)
            mapping->delays[k] = (sumY[k] - speed * sumX[k]) / count[k];
    }
}

// Refines a mapping by fits over the cues it matches, with a tolerance that
// narrows as the mapping gets better, dropping the pairs far off the line.
void refine(const Reference &reference, const std::vector<CueSpan> &input, double candidateSpeed, Mapping *mapping)
{
    for (const double tolerance : kRefineTolerances) {
        const std::vector<Point> points = pairsUnder(reference, input, *mapping, tolerance);
        if (points.size() < 2)
            return;
        Mapping fitted = *mapping;
        fitLines(points, candidateSpeed, &fitted);
        std::vector<double> residuals;
        for (const Point &p : points)
            residuals.push_back(std::fabs(p.y - (fitted.speed * p.x + fitted.delays[std::size_t(p.part)])));
        std::vector<double> sorted = residuals;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        const double limit = 3 * sorted[sorted.size() / 2] + 0.001;
        std::vector<Point> kept;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (residuals[i] <= limit)
                kept.push_back(points[i]);
        }
        if (kept.size() >= 2) {
            fitted.speed = mapping->speed;
            fitted.delays = mapping->delays;
            fitLines(kept, candidateSpeed, &fitted);
        }
        *mapping = fitted;
    }
}

struct Candidate
{
    double speed;
    double delay;
    double score;
    double step;      // the width of a bin of the search that found it
    double speedStep; // the relative step between the speeds searched around it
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
};

Raster rasterFor(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input, double fastest)
{
    Raster r;
    r.referenceStart = reference.front().start;
    double referenceEnd = r.referenceStart;
    for (const CueSpan &s : reference)
        referenceEnd = std::max(referenceEnd, s.end);
    // Each file from its own first cue, so that any offset works.
    r.inputStart = input.front().start;
    double inputEnd = r.inputStart;
    for (const CueSpan &s : input)
        inputEnd = std::max(inputEnd, s.end);
    r.inputLength = inputEnd - r.inputStart;
    // Lags up to the whole of either file, both ways, without wrapping.
    const double extent = (referenceEnd - r.referenceStart) + fastest * r.inputLength + 2;
    r.length = kShortestRaster;
    while (r.length < kLongestRaster && r.length * kCoarseStep < extent + 4 * kCoarseStep)
        r.length *= 2;
    r.step = std::max(kCoarseStep, extent / (r.length - 4));
    r.latestLag = int((referenceEnd - r.referenceStart) / r.step) + 1;
    return r;
}

// The best delay for each searched speed, by the cross-correlation of the
// cue coverage of both files; the speeds whose score is a local best, best
// first.
std::vector<Candidate> coarseCandidates(Correlator &correlator, const Raster &raster, const std::vector<CueSpan> &input)
{
    // A speed step shifts the input's far end by kSpeedSmearBins bins.
    const double speedStep = kSpeedSmearBins * raster.step / std::max(raster.inputLength, raster.step);
    std::vector<Candidate> all;
    for (const auto &range : searchedSpeeds()) {
        const std::size_t first = all.size();
        const int steps = std::max(1, int(std::ceil(std::log(range.second / range.first) / std::log1p(speedStep))));
        for (int i = 0; i <= steps; ++i) {
            const double speed = range.first * std::pow(range.second / range.first, double(i) / steps);
            const double energy = correlator.rasterize(input, speed, speed * raster.inputStart, raster.step);
            int lag = 0;
            const double score = correlator.correlate(energy, raster.latestLag, &lag);
            all.push_back({speed, raster.referenceStart - speed * raster.inputStart + lag * raster.step, score,
                           raster.step, speedStep});
        }
        // Only the local bests of the range are candidates.
        std::vector<Candidate> kept;
        for (std::size_t i = first; i < all.size(); ++i) {
            if ((i == first || all[i].score >= all[i - 1].score) && (i + 1 == all.size() || all[i].score >= all[i + 1].score))
                kept.push_back(all[i]);
        }
        all.resize(first);
        all.insert(all.end(), kept.begin(), kept.end());
    }
    std::sort(all.begin(), all.end(), [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    if (all.size() > kCandidates)
        all.resize(kCandidates);
    return all;
}

// The delay near `delay` that most of the given input cues' starts vote for
// (mapped at speed, within kMatchSeconds of a reference start), searched
// `reach` seconds either way; *votes gets their number.
double votedDelay(const Reference &reference, const std::vector<CueSpan> &input, std::size_t from, std::size_t to,
                  double speed, double delay, double reach, std::vector<double> &votes, double *best)
{
    const int bins = int(2 * reach / kVoteStep) + 1;
    votes.assign(std::size_t(bins) + 1, 0.0);
    for (std::size_t i = from; i < to; ++i) {
        const double x = speed * input[i].start + delay;
        auto it = std::lower_bound(reference.starts.begin(), reference.starts.end(), x - reach - kMatchSeconds);
        for (; it != reference.starts.end() && *it <= x + reach + kMatchSeconds; ++it) {
            const int a = std::max(0, int(std::ceil((*it - x - kMatchSeconds + reach) / kVoteStep)));
            const int b = std::min(bins, int(std::floor((*it - x + kMatchSeconds + reach) / kVoteStep)) + 1);
            if (a < b) {
                votes[std::size_t(a)] += 1;
                votes[std::size_t(b)] -= 1;
            }
        }
    }
    double running = 0;
    double most = -1;
    int bestFrom = 0, bestTo = 0;
    bool onBest = false;
    for (int k = 0; k < bins; ++k) {
        running += votes[std::size_t(k)];
        if (running > most) {
            most = running;
            bestFrom = bestTo = k;
            onBest = true;
        } else if (running == most && onBest) {
            bestTo = k;
        } else {
            onBest = false;
        }
    }
    *best = most;
    return delay - reach + kVoteStep * 0.5 * (bestFrom + bestTo);
}

// Refines a coarse candidate to within the first refinement tolerance: in
// stretches of the input kChunkSeconds long, the delay near the candidate's
// that most starts vote for; the line through the stretches' delays that
// most votes agree with gives speed and delay.
Mapping votedMapping(const Reference &reference, const std::vector<CueSpan> &input, const Candidate &candidate,
                     double inputLength)
{
    const double reach = 3 * candidate.step + candidate.speedStep * candidate.speed * inputLength + 1;
    struct Stretch
    {
        double at;
        double delay;
        double votes;
    };
    std::vector<Stretch> stretches;
    std::vector<double> votes;
    for (std::size_t i = 0; i < input.size();) {
        const double end = input[i].start + kChunkSeconds;
        std::size_t j = i;
        double sum = 0;
        while (j < input.size() && input[j].start < end)
            sum += input[j++].start;
        double most = 0;
        const double delay =
                votedDelay(reference, input, i, j, candidate.speed, candidate.delay, reach, votes, &most);
        if (most >= 3)
            stretches.push_back({sum / double(j - i), delay, most});
        i = j;
    }
    Mapping mapping;
    mapping.speed = candidate.speed;
    mapping.delays = {candidate.delay};
    mapping.partOf.assign(input.size(), 0);
    if (stretches.empty())
        return mapping;
    // The line through one or two stretches that most votes agree with, at
    // a slope the speed step allows.
    const double steepest = 2 * candidate.speedStep * candidate.speed;
    double bestVotes = -1, bestSlope = 0, bestDelay = candidate.delay;
    const auto consider = [&](double slope, double at, double delay) {
        if (std::fabs(slope) > steepest)
            return;
        double agreeing = 0;
        for (const Stretch &s : stretches) {
            const double off = (s.delay - (delay + slope * (s.at - at))) / kChunkAgreement;
            if (std::fabs(off) <= 1)
                agreeing += s.votes * (1 - off * off);
        }
        if (agreeing > bestVotes) {
            bestVotes = agreeing;
            bestSlope = slope;
            bestDelay = delay - slope * at;
        }
    };
    for (std::size_t a = 0; a < stretches.size(); ++a) {
        consider(0, stretches[a].at, stretches[a].delay);
        for (std::size_t b = a + 1; b < stretches.size(); ++b)
            consider((stretches[b].delay - stretches[a].delay) / (stretches[b].at - stretches[a].at), stretches[a].at,
                     stretches[a].delay);
    }
    // Least squares over the agreeing stretches, weighted by their votes.
    double w = 0, wx = 0, wy = 0, wxx = 0, wxy = 0;
    for (const Stretch &s : stretches) {
        if (std::fabs(s.delay - (bestDelay + bestSlope * s.at)) > kChunkAgreement)
            continue;
        w += s.votes;
        wx += s.votes * s.at;
        wy += s.votes * s.delay;
        wxx += s.votes * s.at * s.at;
        wxy += s.votes * s.at * s.delay;
    }
    double slope = bestSlope;
    const double spread = wxx / w - (wx / w) * (wx / w);
    if (spread > kLeastSpreadForSpeed) {
        const double fitted = (wxy / w - (wx / w) * (wy / w)) / spread;
        if (std::fabs(fitted) <= steepest)
            slope = fitted;
    }
    mapping.speed = candidate.speed + slope;
    mapping.delays = {wy / w - slope * (wx / w)};
    return mapping;
}

// The statistics of a mapping: compared, matched, chance and overlap.
void judge(const Reference &reference, const std::vector<CueSpan> &referenceSpans, const std::vector<CueSpan> &input,
           const Mapping &mapping, Alignment *result)
{
    const std::vector<double> mapped = mapping.mappedStarts(input);
    double inputFirst = INFINITY, inputLast = -INFINITY;
    for (std::size_t i = 0; i < input.size(); ++i) {
        inputFirst = std::min(inputFirst, mapped[i]);
        inputLast = std::max(inputLast, mapping.speed * input[i].end + mapping.delayOf(i));
    }
    // The span both files cover at the mapping.
    const double from = std::max(inputFirst, reference.firstStart) - kMatchSeconds;
    const double to = std::min(inputLast, reference.lastEnd) + kMatchSeconds;
    const std::vector<int> pair = pairOneToOne(reference.starts, mapped, kMatchSeconds);
    int compared = 0, matched = 0;
    double chance = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (!(mapped[i] >= from && mapped[i] <= to))
            continue;
        ++compared;
        matched += pair[i] >= 0;
        chance += reference.chanceAt(mapped[i]);
    }
    result->comparedCues = compared;
    result->matchedCues = matched;
    result->matchedShare = compared > 0 ? double(matched) / compared : 0;
    result->chanceShare = compared > 0 ? chance / compared : 0;

    // Of the mapped input cue time, the share inside reference cues.
    std::vector<CueSpan> merged;
    for (const CueSpan &s : referenceSpans) {
        if (!merged.empty() && s.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, s.end);
        else
            merged.push_back(s);
    }
    double total = 0, inside = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double a = mapped[i];
        const double b = mapping.speed * input[i].end + mapping.delayOf(i);
        if (!(b > a))
            continue;
        total += b - a;
        auto it = std::upper_bound(merged.begin(), merged.end(), a,
                                   [](double x, const CueSpan &s) { return x < s.end; });
        for (; it != merged.end() && it->start < b; ++it)
            inside += std::min(b, it->end) - std::max(a, it->start);
    }
    result->overlapShare = total > 0 ? inside / total : 0;
}

// The luck of k matches among the cues [from, to) whose mapped start lies
// within the reference, each at its local chance.
double luckOf(const Reference &reference, const std::vector<double> &mapped, const std::vector<std::size_t> &cues,
              int matched)
{
    int compared = 0;
    double chance = 0;
    for (const std::size_t i : cues) {
        if (!(mapped[i] >= reference.firstStart - kMatchSeconds && mapped[i] <= reference.lastEnd + kMatchSeconds))
            continue;
        ++compared;
        chance += reference.chanceAt(mapped[i]);
    }
    if (compared == 0)
        return 0;
    return log10ChanceOfMatching(compared, std::min(matched, compared), chance / compared);
}

struct FoundDelay
{
    double delay;
};

// Looks for the delays of the input cues that no delay found so far
// matches: each round correlates those cues alone with the reference, at
// the speed of the whole, refines the delay by votes and least squares,
// and keeps it while its matches are beyond luck by the match rule's
// standard: no weaker one will do, since real films' cues come in rhythms
// that lift chance matches of a second delay to about 10^-10 (the corpus
// films against degraded copies).
std::vector<FoundDelay> furtherDelays(Correlator &correlator, const Raster &raster, const Reference &reference,
                                      const std::vector<CueSpan> &input, double speed, double mainDelay)
{
    std::vector<FoundDelay> found = {{mainDelay}};
    std::vector<bool> explained = matchedUnder(reference, input, speed, mainDelay);
    std::vector<double> votes;
    while (int(found.size()) < kMostDelays) {
        std::vector<CueSpan> rest;
        std::vector<std::size_t> restIndex;
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (!explained[i]) {
                rest.push_back(input[i]);
                restIndex.push_back(i);
            }
        }
        if (int(rest.size()) < kMinimumCues)
            break;
        const double energy = correlator.rasterize(rest, speed, speed * raster.inputStart, raster.step);
        int lag = 0;
        if (correlator.correlate(energy, raster.latestLag, &lag) <= 0)
            break;
        double most = 0;
        double delay = raster.referenceStart - speed * raster.inputStart + lag * raster.step;
        delay = votedDelay(reference, rest, 0, rest.size(), speed, delay, 3 * raster.step + 1, votes, &most);
        // The delay's own matches only: nearby delays of other parts must
        // not pull it (the match tolerance keeps them apart).
        Mapping mapping;
        mapping.speed = speed;
        mapping.delays = {delay};
        mapping.partOf.assign(rest.size(), 0);
        for (int round = 0; round < 2; ++round) {
            const std::vector<Point> points = pairsUnder(reference, rest, mapping, kMatchSeconds);
            double sum = 0;
            for (const Point &p : points)
                sum += p.y - speed * p.x;
            if (!points.empty())
                mapping.delays[0] = sum / double(points.size());
        }
        delay = mapping.delays[0];
        if (std::any_of(found.begin(), found.end(),
                        [&](const FoundDelay &f) { return std::fabs(f.delay - delay) < kDistinctDelays; }))
            break;
        const std::vector<bool> matched = matchedUnder(reference, rest, speed, delay);
        const int count = int(std::count(matched.begin(), matched.end(), true));
        std::vector<double> mapped(input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
            mapped[i] = speed * input[i].start + delay;
        const double luck = luckOf(reference, mapped, restIndex, count);
        if (count < kMinimumCues || luck > kLuckExponent)
            break;
        found.push_back({delay});
        for (std::size_t k = 0; k < rest.size(); ++k) {
            if (matched[k])
                explained[restIndex[k]] = true;
        }
    }
    return found;
}

// Splits the input into parts by the delays: a path through the cues, in
// order, that matches most cues at a cost of kBreakPenalty per change of
// delay. Between two parts, cues that neither matches stay with the part
// before them.
std::vector<int> partsByDelay(const std::vector<std::vector<bool>> &matched, std::size_t cues)
{
    const std::size_t delays = matched.size();
    std::vector<int> partOf(cues, 0);
    if (delays < 2 || cues == 0)
        return partOf;
    std::vector<double> score(delays), next(delays);
    std::vector<std::vector<int>> from(cues, std::vector<int>(delays));
    for (std::size_t j = 0; j < delays; ++j)
        score[j] = matched[j][0] ? 1 : 0;
    for (std::size_t i = 1; i < cues; ++i) {
        for (std::size_t j = 0; j < delays; ++j) {
            // Changing as late as possible: on a tie the change comes here.
            std::size_t source = j;
            double best = score[j];
            for (std::size_t k = 0; k < delays; ++k) {
                if (k != j && score[k] - kBreakPenalty >= best) {
                    best = score[k] - kBreakPenalty;
                    source = k;
                }
            }
            next[j] = best + (matched[j][i] ? 1 : 0);
            from[i][j] = int(source);
        }
        score.swap(next);
    }
    std::size_t state = std::size_t(std::max_element(score.begin(), score.end()) - score.begin());
    for (std::size_t i = cues; i-- > 0;) {
        partOf[i] = int(state);
        state = std::size_t(from[i][state]);
    }
    return partOf;
}

// The parts of a mapping: runs of cues of one delay.
std::vector<AlignedPart> partsOf(const std::vector<CueSpan> &input, const Mapping &mapping,
                                 const std::vector<std::vector<bool>> &matched)
{
    std::vector<AlignedPart> parts;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const int part = mapping.partOf[i];
        if (parts.empty() || mapping.partOf[i - 1] != part)
            parts.push_back({int(i), input[i].start, mapping.delays[std::size_t(part)], 0, 0});
        ++parts.back().cues;
        parts.back().matchedCues += matched[std::size_t(part)][i] ? 1 : 0;
    }
    return parts;
}

// A mapping with its parts: the delays found beside the first, the parts
// they make, and what each delay matches.
struct PartedMapping
{
    Mapping mapping;
    std::vector<FoundDelay> found;
    std::vector<std::vector<bool>> matched; // per delay of the mapping, per input cue
    int matchedCues = 0;                    // cues matched under their own part's delay
};

// Looks for further delays at the mapping's speed and splits the input
// into parts by them.
PartedMapping partedMapping(Correlator &correlator, const Raster &raster, const Reference &reference,
                            const std::vector<CueSpan> &input, const Mapping &single)
{
    PartedMapping parted;
    parted.mapping = single;
    // Further delays, and the parts they make.
    parted.found = furtherDelays(correlator, raster, reference, input, parted.mapping.speed, parted.mapping.delays[0]);
    std::vector<double> delays;
    for (const FoundDelay &f : parted.found)
        delays.push_back(f.delay);
    std::vector<std::vector<bool>> &matched = parted.matched;
    for (const double delay : delays)
        matched.push_back(matchedUnder(reference, input, parted.mapping.speed, delay));
    parted.mapping.delays = delays;
    parted.mapping.partOf = partsByDelay(matched, input.size());
    // A part that is not far beyond chance on its own, counting only the
    // cues its delay matches and its neighbours' do not, joins the part
    // before it (the first, the one after it).
    for (bool merging = true; merging;) {
        merging = false;
        const std::vector<AlignedPart> parts = partsOf(input, parted.mapping, matched);
        if (parts.size() < 2)
            break;
        for (std::size_t p = 0; p < parts.size() && !merging; ++p) {
            const std::size_t own = std::size_t(parted.mapping.partOf[std::size_t(parts[p].firstCue)]);
            std::vector<std::size_t> cues;
            int gained = 0;
            const std::size_t end = std::size_t(parts[p].firstCue + parts[p].cues);
            std::vector<double> mapped(input.size());
            for (std::size_t i = std::size_t(parts[p].firstCue); i < end; ++i) {
                cues.push_back(i);
                mapped[i] = parted.mapping.speed * input[i].start + parted.mapping.delays[own];
                bool elsewhere = false;
                if (p > 0)
                    elsewhere = elsewhere || matched[std::size_t(parted.mapping.partOf[std::size_t(parts[p - 1].firstCue)])][i];
                if (p + 1 < parts.size())
                    elsewhere = elsewhere || matched[std::size_t(parted.mapping.partOf[std::size_t(parts[p + 1].firstCue)])][i];
                gained += matched[own][i] && !elsewhere;
            }
            if (gained >= kMinimumCues && luckOf(reference, mapped, cues, gained) <= kLuckExponent)
                continue;
            const int into = parted.mapping.partOf[std::size_t(parts[p > 0 ? p - 1 : p + 1].firstCue)];
            for (std::size_t i = std::size_t(parts[p].firstCue); i < end; ++i)
                parted.mapping.partOf[i] = into;
            merging = true;
        }
    }
    refine(reference, input, parted.mapping.speed, &parted.mapping);
    matched.clear();
    for (const double delay : parted.mapping.delays)
        matched.push_back(matchedUnder(reference, input, parted.mapping.speed, delay));
    for (std::size_t i = 0; i < input.size(); ++i)
        parted.matchedCues += matched[std::size_t(parted.mapping.partOf[i])][i] ? 1 : 0;
    return parted;
}

} // namespace

std::vector<double> frameRateRatios()
{
    static const double kRates[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30};
    std::vector<double> ratios;
    for (const double a : kRates) {
        for (const double b : kRates) {
            const double ratio = a / b;
            if (std::none_of(ratios.begin(), ratios.end(), [&](double r) { return std::fabs(r / ratio - 1) < 1e-9; }))
                ratios.push_back(ratio);
        }
    }
    return ratios;
}

std::vector<std::pair<double, double>> searchedSpeeds()
{
    std::vector<std::pair<double, double>> ranges = {{kSlowest, kFastest}};
    for (const double ratio : frameRateRatios())
        ranges.push_back({ratio * (1 - kSpeedReach), ratio * (1 + kSpeedReach)});
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto &r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

Alignment alignCues(const std::vector<CueSpan> &referenceSpans, const std::vector<CueSpan> &inputSpans)
{
    Alignment result;
    result.inputCues = int(inputSpans.size());
    // Only cues with finite times take part.
    const auto finite = [](const std::vector<CueSpan> &spans) {
        std::vector<CueSpan> kept;
        for (const CueSpan &s : spans) {
            if (std::isfinite(s.start) && std::isfinite(s.end))
                kept.push_back({s.start, std::max(s.start, s.end), s.hasEnd});
        }
        std::stable_sort(kept.begin(), kept.end(), [](const CueSpan &a, const CueSpan &b) { return a.start < b.start; });
        return kept;
    };
    const std::vector<CueSpan> referenceCues = finite(referenceSpans);
    const std::vector<CueSpan> input = finite(inputSpans);
    if (referenceCues.empty() || input.empty())
        return result;
    const Reference reference(referenceCues);
    const double fastest = searchedSpeeds().back().second;
    const Raster raster = rasterFor(referenceCues, input, fastest);
    Correlator correlator(raster.length);
    correlator.takeReference(correlator.rasterize(referenceCues, 1, raster.referenceStart, raster.step));

    // The candidates, each voted on and refined; the one that matches most
    // cues wins.
    Mapping best;
    int bestMatched = -1;
    for (const Candidate &candidate : coarseCandidates(correlator, raster, input)) {
        Mapping mapping = votedMapping(reference, input, candidate, raster.inputLength);
        refine(reference, input, candidate.speed, &mapping);
        const std::vector<bool> matched = matchedUnder(reference, input, mapping.speed, mapping.delays[0]);
        const int count = int(std::count(matched.begin(), matched.end(), true));
        if (count > bestMatched) {
            bestMatched = count;
            best = mapping;
        }
    }
    if (bestMatched < 0)
        return result;

    // Further delays, and the parts they make. A staircase of small steps
    // of the delay (ad breaks) also fits a slight drift; the nearest
    // frame-rate ratio is tried with parts too, and wins when its parts
    // match more cues than they cost.
    PartedMapping parted = partedMapping(correlator, raster, reference, input, best);
    for (const double ratio : frameRateRatios()) {
        if (!(std::fabs(ratio / best.speed - 1) < kSnapReach) || std::fabs(ratio / best.speed - 1) < 1e-7)
            continue;
        Mapping snapped = best;
        snapped.speed = ratio;
        const double middle = 0.5 * (input.front().start + input.back().start);
        const double reach = 1 + std::fabs(best.speed - ratio) * raster.inputLength;
        std::vector<double> votes;
        double most = 0;
        snapped.delays = {votedDelay(reference, input, 0, input.size(), ratio,
                                     best.delays[0] + (best.speed - ratio) * middle, reach, votes, &most)};
        PartedMapping other = partedMapping(correlator, raster, reference, input, snapped);
        const double cost = kBreakPenalty * (double(other.mapping.delays.size()) - double(parted.mapping.delays.size()));
        if (other.matchedCues > parted.matchedCues + cost)
            parted = std::move(other);
    }
    best = parted.mapping;
    const std::vector<FoundDelay> &found = parted.found;
    std::vector<std::vector<bool>> matched = parted.matched;
    judge(reference, referenceCues, input, best, &result);
    result.speed = best.speed;
    result.parts = partsOf(input, best, matched);
    const auto main = std::max_element(result.parts.begin(), result.parts.end(),
                                       [](const AlignedPart &a, const AlignedPart &b) { return a.matchedCues < b.matchedCues; });
    result.delaySeconds = main->delaySeconds;

    // Cues that another delay found matches, more than kFarOff from their
    // part's, and their part's does not: when they are a fifth of the
    // matches, the match breaks down.
    struct Elsewhere
    {
        double delay;
        std::vector<bool> matched;
    };
    std::vector<Elsewhere> elsewhere;
    for (const FoundDelay &f : found) {
        if (std::none_of(best.delays.begin(), best.delays.end(),
                         [&](double d) { return std::fabs(d - f.delay) < kDistinctDelays; }))
            elsewhere.push_back({f.delay, matchedUnder(reference, input, best.speed, f.delay)});
    }
    for (std::size_t k = 0; k < best.delays.size(); ++k)
        elsewhere.push_back({best.delays[k], matched[k]});
    int misplaced = 0;
    double firstMisplaced = std::nan("");
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (matched[std::size_t(best.partOf[i])][i])
            continue;
        const double own = best.delayOf(i);
        if (std::any_of(elsewhere.begin(), elsewhere.end(), [&](const Elsewhere &e) {
                return e.matched[i] && std::fabs(e.delay - own) > kFarOff;
            })) {
            ++misplaced;
            if (std::isnan(firstMisplaced))
                firstMisplaced = input[i].start;
        }
    }
    if (misplaced > 0 && 5 * misplaced >= result.matchedCues + misplaced)
        result.breakdownSeconds = firstMisplaced;
    return result;
}

double log10ChanceOfMatching(int n, int k, double p)
{
    if (k <= 0)
        return 0;
    if (p <= 0)
        return -INFINITY;
    if (p >= 1)
        return 0;
    // The binomial tail, summed in logarithms from its largest term down.
    const double logP = std::log(p);
    const double logQ = std::log1p(-p);
    const auto term = [&](int i) {
        return std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + i * logP + (n - i) * logQ;
    };
    const double largest = term(k);
    double sum = 0;
    for (int i = k; i <= n; ++i) {
        const double t = term(i) - largest;
        if (t < -50 && i > k + 10 && t < term(i - 1) - largest)
            break;
        sum += std::exp(t);
    }
    return (largest + std::log(sum)) / std::log(10.0);
}

bool isConvincing(const Alignment &alignment, int referenceCues, const char **why)
{
    if (alignment.inputCues < kMinimumCues || referenceCues < kMinimumCues) {
        *why = "too few cues";
        return false;
    }
    if (alignment.matchedCues < kMinimumCues
        || alignment.matchedShare < alignment.chanceShare + kMargin
        || log10ChanceOfMatching(alignment.comparedCues, alignment.matchedCues, alignment.chanceShare) > kLuckExponent) {
        *why = "the best match is not clearly better than chance";
        return false;
    }
    if (!std::isnan(alignment.breakdownSeconds)) {
        *why = "the match breaks down";
        return false;
    }
    return true;
}
