#include "sync/coarse_search.h"

#include <algorithm>
#include <cmath>

namespace {

// Speed steps shift the input's far end by at most so many bins against its
// first cue: the correlation's peak still stands out, and the voting reaches
// that far.
constexpr double kSpeedSmearBins = 2;
// Coarse candidates refined further: speeds close to each other (1 and
// 1.001) may swap places in the coarse ranking.
constexpr std::size_t kCandidates = 6;
// The overview's best speeds looked at closely: as many again as the
// candidates, since speeds close to each other swap places in its coarser
// bins more readily.
constexpr std::size_t kOverviewCandidates = 2 * kCandidates;

// A range of searched speeds, in steps that shift the input's far end by
// kSpeedSmearBins bins: speed i of 0 to steps.
struct SpeedGrid
{
    double first;
    double last;
    int steps;
    double speedStep;
    double at(int i) const { return first * std::pow(last / first, double(i) / steps); }
};

SpeedGrid gridOf(const std::pair<double, double> &range, const Raster &raster)
{
    const double speedStep = kSpeedSmearBins * raster.step / std::max(raster.inputLength, raster.step);
    const int steps = std::max(1, int(std::ceil(std::log(range.second / range.first) / std::log1p(speedStep))));
    return {range.first, range.second, steps, speedStep};
}

// The best delay at each of the grid's speeds (indices, ascending), by the
// cross-correlation of the reference's cue coverage with the spans' (the
// input's cues, or their starts alone); two speeds a transform.
std::vector<Candidate> scored(Correlator &correlator, const Raster &raster, const std::vector<CueSpan> &spans,
                              const SpeedGrid &grid, const std::vector<int> &indices)
{
    std::vector<Candidate> all;
    const auto add = [&](double speed, int lag, double score) {
        all.push_back({speed, raster.referenceStart - speed * raster.inputStart + lag * raster.step, score, raster.step,
                       grid.speedStep});
    };
    for (std::size_t i = 0; i < indices.size(); i += 2) {
        const double speeds[2] = {grid.at(indices[i]), i + 1 < indices.size() ? grid.at(indices[i + 1]) : 0};
        if (i + 1 == indices.size()) {
            int lag = 0;
            const double energy = correlator.rasterize(spans, speeds[0], speeds[0] * raster.inputStart, raster.step);
            const double score = correlator.correlate(energy, raster.latestLag, &lag);
            add(speeds[0], lag, score);
            break;
        }
        double energy[2];
        for (int k = 0; k < 2; ++k)
            energy[k] = correlator.rasterize(spans, speeds[k], speeds[k] * raster.inputStart, raster.step,
                                             k == 0 ? Correlator::Slot::First : Correlator::Slot::Second);
        int lag[2];
        double score[2];
        correlator.correlateTwo(energy, raster.latestLag, lag, score);
        for (int k = 0; k < 2; ++k)
            add(speeds[k], lag[k], score[k]);
    }
    return all;
}

// The positions of the local bests among scores of speeds at the grid's
// indices: those that score at least as well as the speeds next to them
// on the grid, where those were scored.
std::vector<std::size_t> localBests(const std::vector<Candidate> &scores, const std::vector<int> &indices)
{
    std::vector<std::size_t> bests;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const bool beforeToo = i > 0 && indices[i - 1] + 1 == indices[i];
        const bool afterToo = i + 1 < scores.size() && indices[i] + 1 == indices[i + 1];
        if ((!beforeToo || scores[i].score >= scores[i - 1].score) && (!afterToo || scores[i].score >= scores[i + 1].score))
            bests.push_back(i);
    }
    return bests;
}

// Per range, every speed of its grid.
std::vector<std::vector<int>> everySpeed(const std::vector<SpeedGrid> &grids)
{
    std::vector<std::vector<int>> indices(grids.size());
    for (std::size_t r = 0; r < grids.size(); ++r) {
        for (int i = 0; i <= grids[r].steps; ++i)
            indices[r].push_back(i);
    }
    return indices;
}

// Per range, the speeds around the overview's best: every factor-th speed
// scored in the overview's bins (a step of its own shifts the input's far
// end as far as the raster's step does in the raster's), and the speeds
// within a step of its kOverviewCandidates best local bests.
std::vector<std::vector<int>> speedsAroundOverview(Overview &overview, const std::vector<CueSpan> &spans,
                                                   const std::vector<SpeedGrid> &grids)
{
    const int factor = overview.factor;
    struct Seen
    {
        double score;
        std::size_t range;
        int index;
    };
    std::vector<Seen> seen;
    for (std::size_t r = 0; r < grids.size(); ++r) {
        std::vector<int> indices;
        for (int i = 0; i < grids[r].steps; i += factor)
            indices.push_back(i);
        indices.push_back(grids[r].steps);
        // In the overview's grid, neighbours are one of its steps apart.
        std::vector<int> neighbours(indices.size());
        for (std::size_t k = 0; k < indices.size(); ++k)
            neighbours[k] = int(k);
        const std::vector<Candidate> scores = scored(overview.correlator, overview.raster, spans, grids[r], indices);
        for (const std::size_t k : localBests(scores, neighbours))
            seen.push_back({scores[k].score, r, indices[k]});
    }
    std::sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) { return a.score > b.score; });
    if (seen.size() > kOverviewCandidates)
        seen.resize(kOverviewCandidates);
    std::vector<std::vector<int>> looked(grids.size());
    for (const Seen &s : seen) {
        for (int i = std::max(0, s.index - factor + 1); i <= std::min(grids[s.range].steps, s.index + factor - 1); ++i)
            looked[s.range].push_back(i);
    }
    for (std::vector<int> &indices : looked) {
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    }
    return looked;
}

} // namespace

std::vector<Candidate> coarseCandidates(Correlator &correlator, const Raster &raster, Overview *overview,
                                        const std::vector<std::pair<double, double>> &ranges,
                                        const std::vector<CueSpan> &spans)
{
    std::vector<SpeedGrid> grids;
    grids.reserve(ranges.size());
    for (const auto &range : ranges)
        grids.push_back(gridOf(range, raster));
    const std::vector<std::vector<int>> looked = overview ? speedsAroundOverview(*overview, spans, grids) : everySpeed(grids);
    std::vector<Candidate> all;
    for (std::size_t r = 0; r < grids.size(); ++r) {
        if (looked[r].empty())
            continue;
        const std::vector<Candidate> scores = scored(correlator, raster, spans, grids[r], looked[r]);
        for (const std::size_t k : localBests(scores, looked[r]))
            all.push_back(scores[k]);
    }
    std::sort(all.begin(), all.end(), [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    if (all.size() > kCandidates)
        all.resize(kCandidates);
    return all;
}
