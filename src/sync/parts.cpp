#include "sync/parts.h"

#include "sync/voting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// At most so many delays are looked for.
constexpr int kMostDelays = 12;
// A part whose matched starts lie on two levels this far apart or more,
// before and after some cue, is split there: steps of the delay smaller
// than the match tolerance's width (half a second at an ad break) leave
// both sides matched by one delay between them.
constexpr double kSmallestStep = 0.15;
// Stretches of the input this long vote for a delay of their own near the
// first: steps of the delay under a second (ad breaks) leave the cues the
// first delay misses spread over the whole film, where one correlation of
// them all finds no single delay.
constexpr double kStretchSeconds = 300;
// At most so many delays, the first among them, come from the stretches:
// the rest are left to the search for cuts and inserted scenes.
constexpr int kMostStretchDelays = 8;
// A stretch whose cues the first delay matches this closely on average
// (within some 0.1 s) has no delay of its own to vote for.
constexpr double kCloseEnough = 0.9;
// Ad breaks move the delay by a few seconds each: the cues no delay found
// so far matches vote this far either side of the first before the search
// for a cut looks further (the coverage of a few cues against a film's
// speech, a fifth of its time, correlates best nowhere in particular).
constexpr double kAdBreakReach = 10;

// The cue where the residuals of the part's paired cues [from, to) step
// most, by the least squares of two levels against one; -1 when no step of
// kSmallestStep with kMinimumCues pairs either side. *step gets its height.
long bestStep(const std::vector<std::size_t> &cues, const std::vector<double> &residuals, double *step)
{
    const std::size_t n = cues.size();
    const std::size_t least = std::size_t(kMinimumCues);
    if (n < 2 * least)
        return -1;
    double total = 0;
    for (const double r : residuals)
        total += r;
    double left = 0, bestGain = 0;
    long best = -1;
    for (std::size_t k = 1; k < n; ++k) {
        left += residuals[k - 1];
        if (k < least || n - k < least)
            continue;
        const double m1 = left / double(k), m2 = (total - left) / double(n - k);
        const double gain = double(k) * m1 * m1 + double(n - k) * m2 * m2 - total * total / double(n);
        if (std::fabs(m2 - m1) >= kSmallestStep && gain > bestGain) {
            bestGain = gain;
            best = long(k);
            *step = m2 - m1;
        }
    }
    return best < 0 ? -1 : long(cues[std::size_t(best)]);
}

} // namespace

namespace {

// Per mapped start, 1 less the square of its distance from the reference
// start it is paired with, over kMatchSeconds; 0 when unpaired.
std::vector<double> closenessOfStarts(const Reference &reference, const std::vector<double> &mapped)
{
    const std::vector<int> pair = pairOneToOne(reference.starts, mapped, kMatchSeconds);
    std::vector<double> closeness(mapped.size(), 0.0);
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        if (pair[i] < 0)
            continue;
        const double off = (reference.starts[std::size_t(pair[i])] - mapped[i]) / kMatchSeconds;
        closeness[i] = 1 - off * off;
    }
    return closeness;
}

} // namespace

double closenessOf(const Reference &reference, const std::vector<CueSpan> &input, const Mapping &mapping)
{
    double closeness = 0;
    for (const double c : closenessOfStarts(reference, mapping.mappedStarts(input)))
        closeness += c;
    return closeness;
}

Mapping splitAtSteps(const Reference &reference, const std::vector<CueSpan> &input, const Mapping &mapping)
{
    Mapping best = mapping;
    double bestCloseness = closenessOf(reference, input, best);
    while (best.delays.size() < std::size_t(kMostDelays)) {
        const std::vector<double> mapped = best.mappedStarts(input);
        const std::vector<int> pair = pairOneToOne(reference.starts, mapped, kMatchSeconds);
        bool split = false;
        for (std::size_t from = 0; from < input.size() && !split;) {
            std::size_t to = from;
            std::vector<std::size_t> cues;
            std::vector<double> residuals;
            for (; to < input.size() && best.partOf[to] == best.partOf[from]; ++to) {
                if (pair[to] >= 0) {
                    cues.push_back(to);
                    residuals.push_back(reference.starts[std::size_t(pair[to])] - mapped[to]);
                }
            }
            double step = 0;
            const long at = bestStep(cues, residuals, &step);
            if (at >= 0) {
                Mapping tried = best;
                tried.delays.push_back(best.delayOf(std::size_t(at)) + step);
                for (std::size_t i = std::size_t(at); i < to; ++i)
                    tried.partOf[i] = int(tried.delays.size() - 1);
                refine(reference, input, tried.speed, &tried);
                const double closeness = closenessOf(reference, input, tried);
                if (closeness > bestCloseness + kBreakPenalty) {
                    best = std::move(tried);
                    bestCloseness = closeness;
                    split = true;
                }
            }
            from = to;
        }
        if (!split)
            break;
    }
    return best;
}

namespace {

// The delay of the cues not yet explained, from their own matches only:
// nearby delays of other parts must not pull it (the match tolerance keeps
// them apart).
double ownDelay(const Reference &reference, const std::vector<CueSpan> &rest, double speed, double delay)
{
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
    return mapping.delays[0];
}

// Whether a further delay's matches among the rest are beyond luck: by
// the match rule's standard, or by `exponent` for a delay looked for near
// one found already.
bool beyondLuck(const Reference &reference, const std::vector<CueSpan> &input, const std::vector<std::size_t> &restIndex,
                double speed, double delay, int count, double exponent)
{
    const std::vector<double> mapped = mappedStarts(input, 0, input.size(), speed, delay);
    return count >= kMinimumCues && luckOf(reference, mapped, restIndex, count) <= exponent;
}

// The delay that some of the input's cues (`cues`, at `index` in it) vote
// for near `near`, within `reach`, centred on their own matches: NaN when
// it lies within `apart` of a delay found already, or when its matches
// among them are not beyond luck (10^exponent). *matched gets which of
// them it matches.
double claimedDelay(const Reference &reference, const std::vector<CueSpan> &input, const std::vector<CueSpan> &cues,
                    const std::vector<std::size_t> &index, double speed, double near, double reach, double apart,
                    double exponent, const std::vector<FoundDelay> &found, std::vector<bool> *matched)
{
    std::vector<double> votes;
    double most = 0;
    double delay = votedDelay(reference, cues, 0, cues.size(), speed, near, reach, votes, &most);
    delay = ownDelay(reference, cues, speed, delay);
    if (std::any_of(found.begin(), found.end(), [&](const FoundDelay &f) { return std::fabs(f.delay - delay) < apart; }))
        return std::nan("");
    *matched = matchedUnder(reference, cues, speed, delay);
    const int count = int(std::count(matched->begin(), matched->end(), true));
    // Judged on the cues from its first match to its last: a part is a
    // stretch of the input, and the rest's cues beyond it (other parts'
    // misses, a scene the film lacks) are no chances it had.
    const auto firstMatch = std::find(matched->begin(), matched->end(), true);
    const auto lastMatch = std::find(matched->rbegin(), matched->rend(), true).base();
    if (firstMatch >= lastMatch)
        return std::nan("");
    const std::vector<std::size_t> spanned(index.begin() + (firstMatch - matched->begin()),
                                           index.begin() + (lastMatch - matched->begin()));
    return beyondLuck(reference, input, spanned, speed, delay, count, exponent) ? delay : std::nan("");
}

// Whether a stretch's delay matches its cues more closely than every
// delay found so far that the match tolerance's width holds it beside, by
// more than a break costs: a translation's starts, timed apart by a few
// hundred ms, vote for delays 0.15 to 0.2 s from the right one in stretch
// after stretch, which made parts of a file that one delay maps. A delay
// further off matches other cues (a break of 3 s in a four-minute film,
// where the stretch is the whole film and the first delay matches the
// other half).
bool paysForABreak(const Reference &reference, const std::vector<CueSpan> &stretch, double speed, double delay,
                   const std::vector<FoundDelay> &found)
{
    const auto closeness = [&](double d) {
        double sum = 0;
        for (const double c : closenessUnder(reference, stretch, speed, d))
            sum += c;
        return sum;
    };
    const double own = closeness(delay);
    return std::all_of(found.begin(), found.end(), [&](const FoundDelay &f) {
        return std::fabs(f.delay - delay) >= kDistinctDelays || own > closeness(f.delay) + kBreakPenalty;
    });
}

// Adds to `found` the delays that stretches of the input, kStretchSeconds
// each (overlapping by half), vote for within reach of mainDelay: each that lies kSmallestStep or
// more from every delay found so far, and whose matches among the
// stretch's cues are beyond luck by the match rule's standard. A delay
// between two levels a step apart matches both within the tolerance: the
// stretch's own delay is voted on all its cues, matched or not. Marks what
// each matches, anywhere, in `explained`.
void addStretchDelays(const Reference &reference, const std::vector<CueSpan> &input, double speed, double mainDelay,
                      double reach, double exponent, std::vector<FoundDelay> *found, std::vector<bool> *explained)
{
    const std::vector<double> closeness = closenessUnder(reference, input, speed, mainDelay);
    for (std::size_t from = 0; from < input.size() && int(found->size()) < kMostStretchDelays;) {
        std::size_t to = from;
        while (to < input.size() && input[to].start < input[from].start + kStretchSeconds)
            ++to;
        const std::vector<CueSpan> stretch(input.begin() + std::ptrdiff_t(from), input.begin() + std::ptrdiff_t(to));
        std::vector<std::size_t> stretchIndex(to - from);
        for (std::size_t i = from; i < to; ++i)
            stretchIndex[i - from] = i;
        // The stretches overlap by half: a level between two steps is
        // the most of one of them.
        std::size_t next = from + 1;
        while (next < to && input[next].start < input[from].start + kStretchSeconds / 2)
            ++next;
        from = to == input.size() ? to : next;
        double close = 0;
        for (const std::size_t i : stretchIndex)
            close += closeness[i];
        if (int(stretch.size()) < kMinimumCues || close >= kCloseEnough * double(stretch.size()))
            continue;
        std::vector<bool> matched;
        const double delay =
                claimedDelay(reference, input, stretch, stretchIndex, speed, mainDelay, reach, kSmallestStep, exponent,
                             *found, &matched);
        if (std::isnan(delay) || !paysForABreak(reference, stretch, speed, delay, *found))
            continue;
        found->push_back({delay});
        // What it matches elsewhere (a delay the film comes back to after
        // an ad break) is explained too.
        const std::vector<bool> everywhere = matchedUnder(reference, input, speed, delay);
        for (std::size_t i = 0; i < input.size(); ++i)
            (*explained)[i] = (*explained)[i] || everywhere[i];
    }
}

} // namespace

// A further delay from anywhere is held to the match rule's standard: no
// weaker one will do, since real films' cues come in rhythms that lift
// chance matches of a second delay to about 10^-10 (the corpus films
// against degraded copies).
std::vector<FoundDelay> furtherDelays(Correlator &correlator, const Raster &raster, const Reference &reference,
                                      const std::vector<CueSpan> &input, double speed, double mainDelay,
                                      const SearchBars &bars)
{
    std::vector<FoundDelay> found = {{mainDelay}};
    std::vector<bool> explained = matchedUnder(reference, input, speed, mainDelay);
    addStretchDelays(reference, input, speed, mainDelay, 3 * raster.step + 1, bars.nearby, &found, &explained);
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
        // An ad break first: a delay a few seconds from the first, voted
        // for by the rest; then a cut or an inserted scene anywhere.
        std::vector<bool> matched;
        double delay = claimedDelay(reference, input, rest, restIndex, speed, mainDelay, kAdBreakReach, kDistinctDelays,
                                    bars.adBreak, found, &matched);
        if (std::isnan(delay)) {
            const double energy = correlator.rasterize(rest, speed, speed * raster.inputStart, raster.step);
            int lag = 0;
            if (correlator.correlate(energy, raster.latestLag, &lag) <= 0)
                break;
            delay = claimedDelay(reference, input, rest, restIndex, speed,
                                 raster.referenceStart - speed * raster.inputStart + lag * raster.step,
                                 3 * raster.step + 1, kDistinctDelays, bars.whole, found, &matched);
        }
        if (std::isnan(delay))
            break;
        found.push_back({delay});
        for (std::size_t k = 0; k < rest.size(); ++k) {
            if (matched[k])
                explained[restIndex[k]] = true;
        }
    }
    return found;
}

std::vector<int> partsByCloseness(const std::vector<std::vector<double>> &closeness, std::size_t cues)
{
    const std::size_t delays = closeness.size();
    std::vector<int> partOf(cues, 0);
    if (delays < 2 || cues == 0)
        return partOf;
    std::vector<double> score(delays), next(delays);
    std::vector<std::vector<int>> from(cues, std::vector<int>(delays));
    for (std::size_t j = 0; j < delays; ++j)
        score[j] = closeness[j][0];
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
            next[j] = best + closeness[j][i];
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

std::vector<int> partsByDelay(const std::vector<std::vector<bool>> &matched, std::size_t cues)
{
    std::vector<std::vector<double>> closeness;
    closeness.reserve(matched.size());
    for (const std::vector<bool> &m : matched)
        closeness.emplace_back(m.begin(), m.end());
    return partsByCloseness(closeness, cues);
}

std::vector<double> closenessUnder(const Reference &reference, const std::vector<CueSpan> &input, double speed,
                                   double delay)
{
    return closenessOfStarts(reference, mappedStarts(input, 0, input.size(), speed, delay));
}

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

namespace {

// A part as the joining sees it: a run of cues of one delay.
struct Run
{
    std::size_t first;
    std::size_t count;
    int delay;
};

// Per cue, a bit for each delay that matches it.
using DelayBits = std::uint16_t;
static_assert(kMostDelays <= 16, "a bit per delay");

std::vector<Run> runsOf(const Mapping &mapping)
{
    std::vector<Run> runs;
    for (std::size_t i = 0; i < mapping.partOf.size(); ++i) {
        if (runs.empty() || mapping.partOf[i] != runs.back().delay)
            runs.push_back({i, 0, mapping.partOf[i]});
        ++runs.back().count;
    }
    return runs;
}

std::vector<DelayBits> matchingDelays(const std::vector<std::vector<bool>> &matched, std::size_t cues)
{
    std::vector<DelayBits> matching(cues, 0);
    for (std::size_t d = 0; d < matched.size(); ++d) {
        for (std::size_t i = 0; i < cues; ++i)
            matching[i] = DelayBits(matching[i] | (matched[d][i] ? 1u << d : 0u));
    }
    return matching;
}

// Whether run r holds its own, counting only the cues its delay matches
// and its neighbours' do not: far beyond chance, by the standard of a
// delay near another (its delay was found already; only where it begins
// and ends is chosen here). chances are the local chances of the input's
// cues under its delay.
bool holdsItsOwn(const std::vector<DelayBits> &matching, const std::vector<Run> &runs, std::size_t r,
                 const std::vector<double> &chances, double exponent)
{
    const auto bit = [](int delay) { return DelayBits(1u << unsigned(delay)); };
    const DelayBits own = bit(runs[r].delay);
    const DelayBits looked = DelayBits(own | (r > 0 ? bit(runs[r - 1].delay) : 0)
                                       | (r + 1 < runs.size() ? bit(runs[r + 1].delay) : 0));
    const std::size_t end = runs[r].first + runs[r].count;
    int gained = 0;
    for (std::size_t i = runs[r].first; i < end; ++i)
        gained += (matching[i] & looked) == own;
    return gained >= kMinimumCues && luckOfChances(chances, runs[r].first, end, gained) <= exponent;
}

// The neighbour a weak run r joins: the one whose delay matches more of
// its cues, the one before it on a tie. A stretch between two parts often
// holds a delay a hair from the next part's (a translation's starts, timed
// apart, vote for delays 0.1 to 0.2 s off), whose matches that part's
// delay gives too: joined to the part before, a part 120 s away, its cues
// were all lost.
std::size_t joinedInto(const std::vector<DelayBits> &matching, const std::vector<Run> &runs, std::size_t r)
{
    if (r == 0)
        return 1;
    if (r + 1 == runs.size())
        return r - 1;
    const auto matchedBy = [&](std::size_t other) {
        const DelayBits bit = DelayBits(1u << unsigned(runs[other].delay));
        int count = 0;
        for (std::size_t i = runs[r].first; i < runs[r].first + runs[r].count; ++i)
            count += (matching[i] & bit) != 0;
        return count;
    };
    return matchedBy(r + 1) > matchedBy(r - 1) ? r + 1 : r - 1;
}

// Joins the first part that does not hold its own to the neighbour that
// matches more of its cues (see joinedInto), until every part holds its
// own. A join changes only the part joined into and the neighbours of
// that one: the parts before them keep their cues and their neighbours'
// delays, and are not judged again. What judging a part needs is worked
// out once: which delays match each cue, and the cues' local chances
// under each delay.
void mergeWeakParts(const Reference &reference, const std::vector<CueSpan> &input,
                    const std::vector<std::vector<bool>> &matched, double exponent, Mapping *mapping)
{
    std::vector<Run> runs = runsOf(*mapping);
    if (runs.size() < 2)
        return;
    const std::vector<DelayBits> matching = matchingDelays(matched, input.size());
    std::vector<std::vector<double>> chances(mapping->delays.size());
    const auto chancesUnder = [&](int delay) -> const std::vector<double> & {
        std::vector<double> &c = chances[std::size_t(delay)];
        if (c.empty())
            c = localChances(reference,
                             mappedStarts(input, 0, input.size(), mapping->speed, mapping->delays[std::size_t(delay)]));
        return c;
    };
    std::size_t r = 0; // the runs before this one hold their own
    while (runs.size() >= 2) {
        while (r < runs.size() && holdsItsOwn(matching, runs, r, chancesUnder(runs[r].delay), exponent))
            ++r;
        if (r == runs.size())
            return;
        const std::size_t into = joinedInto(matching, runs, r);
        for (std::size_t i = runs[r].first; i < runs[r].first + runs[r].count; ++i)
            mapping->partOf[i] = runs[into].delay;
        runs[into].first = std::min(runs[into].first, runs[r].first);
        runs[into].count += runs[r].count;
        runs.erase(runs.begin() + std::ptrdiff_t(r));
        // The runs either side of the weak one may now be of one delay.
        if (r > 0 && r < runs.size() && runs[r].delay == runs[r - 1].delay) {
            runs[r - 1].count += runs[r].count;
            runs.erase(runs.begin() + std::ptrdiff_t(r));
        }
        r = r > 0 ? r - 1 : 0;
    }
}

// Joins neighbouring parts whose delays, refined, lie less than
// kSmallestStep apart, the one with fewer cues into the other, and refines
// again: no step that small is looked for, and a translation's starts,
// timed apart, leave stretches whose own delays drift that far from one
// another (a file moved by one delay was written in four parts, 70 ms
// apart).
void joinAlikeNeighbours(const Reference &reference, const std::vector<CueSpan> &input, Mapping *mapping)
{
    for (;;) {
        const std::vector<Run> runs = runsOf(*mapping);
        std::size_t r = 1;
        while (r < runs.size()
               && !(std::fabs(mapping->delays[std::size_t(runs[r].delay)] - mapping->delays[std::size_t(runs[r - 1].delay)])
                    < kSmallestStep))
            ++r;
        if (r >= runs.size())
            return;
        const Run &from = runs[r].count < runs[r - 1].count ? runs[r] : runs[r - 1];
        const int into = runs[r].count < runs[r - 1].count ? runs[r - 1].delay : runs[r].delay;
        for (std::size_t i = from.first; i < from.first + from.count; ++i)
            mapping->partOf[i] = into;
        refine(reference, input, mapping->speed, mapping);
    }
}

} // namespace

PartedMapping partedMapping(Correlator &correlator, const Raster &raster, const Reference &reference,
                            const std::vector<CueSpan> &input, const Mapping &single, const SearchBars &bars)
{
    PartedMapping parted;
    parted.mapping = single;
    // Further delays, and the parts they make.
    parted.found =
            furtherDelays(correlator, raster, reference, input, parted.mapping.speed, parted.mapping.delays[0], bars);
    std::vector<double> delays;
    for (const FoundDelay &f : parted.found)
        delays.push_back(f.delay);
    std::vector<std::vector<bool>> &matched = parted.matched;
    for (const double delay : delays)
        matched.push_back(matchedUnder(reference, input, parted.mapping.speed, delay));
    parted.mapping.delays = delays;
    // The path by closeness: a delay between two levels a step apart
    // matches the cues of both, but less closely than each level its own.
    std::vector<std::vector<double>> closeness;
    closeness.reserve(delays.size());
    for (const double delay : delays)
        closeness.push_back(closenessUnder(reference, input, parted.mapping.speed, delay));
    parted.mapping.partOf = partsByCloseness(closeness, input.size());
    // A part that is not far beyond chance on its own joins the part
    // before it (the first, the one after it), until every part is.
    mergeWeakParts(reference, input, matched, bars.nearby, &parted.mapping);
    refine(reference, input, parted.mapping.speed, &parted.mapping);
    parted.mapping = splitAtSteps(reference, input, parted.mapping);
    joinAlikeNeighbours(reference, input, &parted.mapping);
    parted.closeness = closenessOf(reference, input, parted.mapping);
    matched.clear();
    for (const double delay : parted.mapping.delays)
        matched.push_back(matchedUnder(reference, input, parted.mapping.speed, delay));
    for (std::size_t i = 0; i < input.size(); ++i)
        parted.matchedCues += matched[std::size_t(parted.mapping.partOf[i])][i] ? 1 : 0;
    return parted;
}
