#include "sync/voting.h"

#include "sync/sorted_walk.h"

#include <algorithm>
#include <cmath>

namespace {

// The voting: stretches of the input this long keep a residual speed error
// of the coarse grid well under kMatchSeconds...
constexpr double kChunkSeconds = 600;
// ...vote for delays in steps this fine...
constexpr double kVoteStep = 0.05;
// ...and agree on a line through their delays to within this, the closer
// the more (a line between two parts must not gather half of each).
constexpr double kChunkAgreement = 0.25;
// At most so many vote bins (8 MiB): a reach wider than they cover at
// kVoteStep (of files spread over years, their bins of the coarse search
// hours wide) is voted on in coarser steps, which the refinement makes up for.
constexpr double kMostVoteBins = 1 << 20;
// At most about so many votes (pairs of a start and a reference start
// within reach) are cast in one vote: beyond, every so many cues vote, in
// order, and the least squares over all cues make up for it. Cues piled at
// one instant, or long files whose coarse bins reach far, would otherwise
// cost the product of the two files' cues.
constexpr double kMostVotes = 1 << 19;
// At most so many stretches vote, spread evenly over the input: a line
// through them is found among their pairs.
constexpr std::size_t kMostStretches = 64;

} // namespace

double votedDelay(const Reference &reference, const std::vector<CueSpan> &input, std::size_t from, std::size_t to,
                  double speed, double delay, double reach, std::vector<double> &votes, double *best)
{
    const double voteStep = std::max(kVoteStep, 2 * reach / kMostVoteBins);
    const double window = std::max(kMatchSeconds, voteStep); // a vote reaches a bin at least
    const int bins = int(2 * reach / voteStep) + 1;
    votes.assign(std::size_t(bins) + 1, 0.0);
    const std::vector<double> &starts = reference.starts;
    double pairs = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double x = speed * input[i].start + delay;
        pairs += double(sortedWalk::upperBound(starts, x + reach + window, &last)
                        - sortedWalk::lowerBound(starts, x - reach - window, &first));
    }
    const std::size_t every = std::size_t(std::ceil(std::max(1.0, pairs / kMostVotes)));
    first = 0;
    for (std::size_t i = from; i < to; i += every) {
        const double x = speed * input[i].start + delay;
        auto it = starts.begin() + std::ptrdiff_t(sortedWalk::lowerBound(starts, x - reach - window, &first));
        for (; it != starts.end() && *it <= x + reach + window; ++it) {
            const int a = std::max(0, int(std::ceil((*it - x - window + reach) / voteStep)));
            const int b = std::min(bins, int(std::floor((*it - x + window + reach) / voteStep)) + 1);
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
    return delay - reach + voteStep * 0.5 * (bestFrom + bestTo);
}

// Refines a coarse candidate to within the first refinement tolerance: in
// stretches of the input kChunkSeconds long, the delay near the candidate's
// that most starts vote for; the line through the stretches' delays that
// most votes agree with gives speed and delay.
namespace {

// A stretch of the input and the delay its cues voted for.
struct Stretch
{
    double at;    // its mean start
    double delay;
    double votes; // the votes of that delay
};

// The input in stretches of kChunkSeconds, at most kMostStretches of them
// spread over it, each with the delay its cues vote for near the
// candidate's; those with too few votes are left out.
std::vector<Stretch> votedStretches(const Reference &reference, const std::vector<CueSpan> &input,
                                    const Candidate &candidate, double reach)
{
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    for (std::size_t i = 0; i < input.size();) {
        const double end = input[i].start + kChunkSeconds;
        std::size_t j = i;
        while (j < input.size() && input[j].start < end)
            ++j;
        chunks.push_back({i, j});
        i = j;
    }
    std::vector<Stretch> stretches;
    std::vector<double> votes;
    const std::size_t voting = std::min(chunks.size(), kMostStretches);
    for (std::size_t k = 0; k < voting; ++k) {
        const auto [i, j] = chunks[voting > 1 ? k * (chunks.size() - 1) / (voting - 1) : 0];
        double sum = 0;
        for (std::size_t c = i; c < j; ++c)
            sum += input[c].start;
        double most = 0;
        const double delay =
                votedDelay(reference, input, i, j, candidate.speed, candidate.delay, reach, votes, &most);
        if (most >= 3)
            stretches.push_back({sum / double(j - i), delay, most});
    }
    return stretches;
}

} // namespace

Mapping votedMapping(const Reference &reference, const std::vector<CueSpan> &input, const Candidate &candidate,
                     double inputLength)
{
    const double reach = 3 * candidate.step + candidate.speedStep * candidate.speed * inputLength + 1;
    const std::vector<Stretch> stretches = votedStretches(reference, input, candidate, reach);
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
    if (spreadTellsSpeed(std::size_t(w), spread)) {
        const double fitted = (wxy / w - (wx / w) * (wy / w)) / spread;
        if (std::fabs(fitted) <= steepest)
            slope = fitted;
    }
    mapping.speed = candidate.speed + slope;
    mapping.delays = {wy / w - slope * (wx / w)};
    return mapping;
}
