#include "sync/line_fit.h"

#include <algorithm>
#include <cmath>

namespace {

// A fit tells a speed only over this many points...
constexpr std::size_t kFewestPointsForSpeed = 4;
// ...spread this far (variance of their times, in s^2).
constexpr double kLeastSpreadForSpeed = 100;
// The least-squares refinement narrows its tolerance through these, in
// seconds, dropping the pairs far off the line on the way.
constexpr double kRefineTolerances[] = {0.6, 0.4, 0.3, 0.3};
// A fitted speed that leaves its candidate by more than this is a fit gone
// astray (pairs of a wrong mapping), not a drift.
constexpr double kMostSpeedCorrection = 0.02;

} // namespace

bool spreadTellsSpeed(std::size_t points, double variance)
{
    return points >= kFewestPointsForSpeed && variance >= kLeastSpreadForSpeed;
}

std::vector<Point> pairsUnder(const Reference &reference, const std::vector<CueSpan> &input, const Mapping &mapping,
                              double tolerance)
{
    std::vector<Point> points;
    points.reserve(2 * input.size());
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
    if (!spreadTellsSpeed(points.size(), sxx / n) || !(std::fabs(speed / candidateSpeed - 1) < kMostSpeedCorrection))
        speed = mapping->speed;
    mapping->speed = speed;
    for (std::size_t k = 0; k < parts; ++k) {
        if (count[k] > 0)
            mapping->delays[k] = (sumY[k] - speed * sumX[k]) / count[k];
    }
}

void refine(const Reference &reference, const std::vector<CueSpan> &input, double candidateSpeed, Mapping *mapping)
{
    // Only the speed and the delays change: the parts of the cues are not
    // copied.
    std::vector<double> residuals;
    std::vector<Point> kept;
    for (const double tolerance : kRefineTolerances) {
        const std::vector<Point> points = pairsUnder(reference, input, *mapping, tolerance);
        if (points.size() < 2)
            return;
        const double speed = mapping->speed;
        const std::vector<double> delays = mapping->delays;
        fitLines(points, candidateSpeed, mapping);
        residuals.clear();
        for (const Point &p : points)
            residuals.push_back(std::fabs(p.y - (mapping->speed * p.x + mapping->delays[std::size_t(p.part)])));
        std::vector<double> sorted = residuals;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        const double limit = 3 * sorted[sorted.size() / 2] + 0.001;
        kept.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (residuals[i] <= limit)
                kept.push_back(points[i]);
        }
        if (kept.size() >= 2) {
            mapping->speed = speed;
            mapping->delays = delays;
            fitLines(kept, candidateSpeed, mapping);
        }
    }
}
