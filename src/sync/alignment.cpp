#include "sync/alignment.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace {

// The raster of the coarse search: bins of about half a second, which the
// refinement's first tolerance covers, in a power-of-two count so that the
// transforms are fast; longer files get coarser bins beyond the largest.
constexpr double kRasterStep = 0.5;
constexpr int kShortestRaster = 1 << 12;
constexpr int kLongestRaster = 1 << 17;

struct FftwFree
{
    void operator()(void *p) const { fftw_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <typename T>
FftwBuffer<T> fftwBuffer(std::size_t count)
{
    return FftwBuffer<T>(static_cast<T *>(fftw_malloc(sizeof(T) * count)));
}

// Adds the coverage of the spans, mapped by speed and shifted by origin, to
// a raster of bins `step` seconds wide, each bin holding the share of it
// that a cue covers.
void rasterize(const std::vector<CueSpan> &spans, double speed, double origin, double step, double *bins,
               int length)
{
    std::fill(bins, bins + length, 0.0);
    for (const CueSpan &span : spans) {
        const double from = (speed * span.start - origin) / step;
        const double to = (speed * span.end - origin) / step;
        if (!(to > from) || from < 0 || to >= length - 1)
            continue;
        const int first = int(from);
        const int last = int(to);
        if (first == last) {
            bins[first] += to - from;
            continue;
        }
        bins[first] += first + 1 - from;
        for (int i = first + 1; i < last; ++i)
            bins[i] += 1;
        bins[last] += to - last;
    }
}

struct Candidate
{
    double speed;
    double delay;
    double score;
    double step; // the width of a bin of the search that found it
};

// The best delay for each candidate speed, by the cross-correlation of the
// cue coverage of both files.
std::vector<Candidate> coarseCandidates(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input)
{
    const std::vector<double> speeds = frameRateRatios();
    const double fastest = *std::max_element(speeds.begin(), speeds.end());
    const double referenceStart = reference.front().start;
    double referenceEnd = 0;
    for (const CueSpan &s : reference)
        referenceEnd = std::max(referenceEnd, s.end);
    double inputEnd = 0;
    for (const CueSpan &s : input)
        inputEnd = std::max(inputEnd, s.end);
    // Lags up to the whole of either file, both ways, without wrapping.
    const double extent = (referenceEnd - referenceStart) + fastest * inputEnd + 2;
    int length = kShortestRaster;
    while (length < kLongestRaster && length * kRasterStep < extent + 4 * kRasterStep)
        length *= 2;
    const double step = std::max(kRasterStep, extent / (length - 4));
    const int spectrum = length / 2 + 1;
    // Lags above this put the input before the reference's first cue.
    const int latestLag = int((referenceEnd - referenceStart) / step) + 1;

    const FftwBuffer<double> bins = fftwBuffer<double>(length);
    const FftwBuffer<fftw_complex> referenceSpectrum = fftwBuffer<fftw_complex>(std::size_t(spectrum));
    const FftwBuffer<fftw_complex> inputSpectrum = fftwBuffer<fftw_complex>(std::size_t(spectrum));
    const fftw_plan forwardReference =
            fftw_plan_dft_r2c_1d(length, bins.get(), referenceSpectrum.get(), FFTW_ESTIMATE);
    const fftw_plan forwardInput = fftw_plan_dft_r2c_1d(length, bins.get(), inputSpectrum.get(), FFTW_ESTIMATE);
    const fftw_plan backward = fftw_plan_dft_c2r_1d(length, inputSpectrum.get(), bins.get(), FFTW_ESTIMATE);

    rasterize(reference, 1, referenceStart, step, bins.get(), length);
    double referenceEnergy = 0;
    for (int i = 0; i < length; ++i)
        referenceEnergy += bins[i] * bins[i];
    fftw_execute(forwardReference);

    std::vector<Candidate> candidates;
    for (const double speed : speeds) {
        // The input is placed from bin 0 on; a lag k then puts its time t
        // at referenceStart + speed * t + k * step (negative lags wrap).
        rasterize(input, speed, 0, step, bins.get(), length);
        double inputEnergy = 0;
        for (int i = 0; i < length; ++i)
            inputEnergy += bins[i] * bins[i];
        if (inputEnergy == 0 || referenceEnergy == 0)
            continue;
        fftw_execute(forwardInput);
        for (int i = 0; i < spectrum; ++i) {
            const std::complex<double> r(referenceSpectrum[i][0], referenceSpectrum[i][1]);
            const std::complex<double> p(inputSpectrum[i][0], inputSpectrum[i][1]);
            const std::complex<double> product = r * std::conj(p);
            inputSpectrum[i][0] = product.real();
            inputSpectrum[i][1] = product.imag();
        }
        fftw_execute(backward);
        int best = 0;
        for (int k = 1; k < length; ++k) {
            if (bins[k] > bins[best])
                best = k;
        }
        const int lag = best <= latestLag ? best : best - length;
        const double score = bins[best] / length / std::sqrt(referenceEnergy * inputEnergy);
        candidates.push_back({speed, referenceStart + lag * step, score, step});
    }
    fftw_destroy_plan(forwardReference);
    fftw_destroy_plan(forwardInput);
    fftw_destroy_plan(backward);
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    return candidates;
}

// The value of sorted nearest to x.
double nearest(const std::vector<double> &sorted, double x)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
    if (it == sorted.end())
        return sorted.back();
    if (it == sorted.begin())
        return *it;
    return x - *(it - 1) < *it - x ? *(it - 1) : *it;
}

struct Point
{
    double x; // input time
    double y; // reference time
};

// Least squares y = speed * x + delay; the speed stays when the points
// cannot tell it (too few, or too close together in time) or when the fit
// leaves the neighbourhood of the candidate.
void fitLine(const std::vector<Point> &points, double candidateSpeed, double *speed, double *delay)
{
    const double n = double(points.size());
    double mx = 0, my = 0;
    for (const Point &p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= n;
    my /= n;
    double sxx = 0, sxy = 0;
    for (const Point &p : points) {
        sxx += (p.x - mx) * (p.x - mx);
        sxy += (p.x - mx) * (p.y - my);
    }
    double fitted = sxx > 0 ? sxy / sxx : 0;
    if (points.size() < 4 || sxx / n < 100 || !(std::fabs(fitted / candidateSpeed - 1) < 0.02))
        fitted = *speed;
    *speed = fitted;
    *delay = my - fitted * mx;
}

struct Matcher
{
    std::vector<double> starts;
    std::vector<double> ends;

    // The pairs of input and reference times within tolerance of each
    // other under the mapping, start to start and end to end.
    std::vector<Point> match(const std::vector<CueSpan> &input, double speed, double delay, double tolerance) const
    {
        std::vector<Point> points;
        for (const CueSpan &span : input) {
            const double start = nearest(starts, speed * span.start + delay);
            if (std::fabs(start - (speed * span.start + delay)) <= tolerance)
                points.push_back({span.start, start});
            const double end = nearest(ends, speed * span.end + delay);
            if (std::fabs(end - (speed * span.end + delay)) <= tolerance)
                points.push_back({span.end, end});
        }
        return points;
    }

    // How many input cues start within kMatchSeconds of a reference start.
    int matchedStarts(const std::vector<CueSpan> &input, double speed, double delay) const
    {
        int matched = 0;
        for (const CueSpan &span : input) {
            const double start = speed * span.start + delay;
            matched += std::fabs(nearest(starts, start) - start) <= kMatchSeconds;
        }
        return matched;
    }
};

// Refines a candidate by fits over the matched cues, with a tolerance that
// narrows as the mapping gets better, dropping the pairs far off the line.
void refine(const Matcher &matcher, const std::vector<CueSpan> &input, const Candidate &candidate, double *speed,
            double *delay)
{
    const double candidateSpeed = candidate.speed;
    for (const double tolerance : {std::max(2.0, 3 * candidate.step), 1.0, 0.6, 0.4, 0.3, 0.3}) {
        std::vector<Point> points = matcher.match(input, *speed, *delay, tolerance);
        if (points.size() < 2)
            return;
        double s = *speed, d = *delay;
        fitLine(points, candidateSpeed, &s, &d);
        std::vector<double> residuals;
        for (const Point &p : points)
            residuals.push_back(std::fabs(p.y - (s * p.x + d)));
        std::vector<double> sorted = residuals;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        const double limit = 3 * sorted[sorted.size() / 2] + 0.001;
        std::vector<Point> kept;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (residuals[i] <= limit)
                kept.push_back(points[i]);
        }
        if (kept.size() >= 2)
            fitLine(kept, candidateSpeed, &s, &d);
        *speed = s;
        *delay = d;
    }
}

// Total length of the union of intervals [x - radius, x + radius].
double unionLength(const std::vector<double> &sorted, double radius)
{
    double total = 0;
    double coveredTo = -INFINITY;
    for (const double x : sorted) {
        const double from = std::max(x - radius, coveredTo);
        if (x + radius > from)
            total += x + radius - from;
        coveredTo = std::max(coveredTo, x + radius);
    }
    return total;
}

// Of the mapped input cue time, the share inside reference cues.
double overlapShare(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input, double speed,
                    double delay)
{
    // The reference's cues as disjoint intervals.
    std::vector<CueSpan> merged;
    for (const CueSpan &s : reference) {
        if (!merged.empty() && s.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, s.end);
        else
            merged.push_back(s);
    }
    double total = 0, inside = 0;
    for (const CueSpan &span : input) {
        const double from = speed * span.start + delay;
        const double to = speed * span.end + delay;
        total += to - from;
        auto it = std::upper_bound(merged.begin(), merged.end(), from,
                                   [](double x, const CueSpan &s) { return x < s.end; });
        for (; it != merged.end() && it->start < to; ++it)
            inside += std::min(to, it->end) - std::max(from, it->start);
    }
    return total > 0 ? inside / total : 0;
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

Alignment alignCues(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input)
{
    Alignment result;
    result.inputCues = int(input.size());
    if (reference.empty() || input.empty())
        return result;
    Matcher matcher;
    for (const CueSpan &s : reference) {
        matcher.starts.push_back(s.start);
        matcher.ends.push_back(s.end);
    }
    std::sort(matcher.starts.begin(), matcher.starts.end());
    std::sort(matcher.ends.begin(), matcher.ends.end());

    // Speeds close to each other (1 and 1.001) may swap places in the
    // coarse ranking: the best few are refined, and the one that matches
    // most cues wins.
    const std::vector<Candidate> candidates = coarseCandidates(reference, input);
    const std::size_t tried = std::min<std::size_t>(candidates.size(), 4);
    for (std::size_t i = 0; i < tried; ++i) {
        double speed = candidates[i].speed;
        double delay = candidates[i].delay;
        refine(matcher, input, candidates[i], &speed, &delay);
        const int matched = matcher.matchedStarts(input, speed, delay);
        if (i == 0 || matched > result.matchedCues) {
            result.speed = speed;
            result.delaySeconds = delay;
            result.matchedCues = matched;
        }
    }
    result.matchedShare = double(result.matchedCues) / double(input.size());
    const double span = matcher.starts.back() - matcher.starts.front() + 2 * kMatchSeconds;
    result.chanceShare = std::min(1.0, unionLength(matcher.starts, kMatchSeconds) / span);
    result.overlapShare = overlapShare(reference, input, result.speed, result.delaySeconds);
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
        || log10ChanceOfMatching(alignment.inputCues, alignment.matchedCues, alignment.chanceShare) > kLuckExponent) {
        *why = "the best match is not clearly better than chance";
        return false;
    }
    return true;
}
