#include "sync/alignment.h"

#include "helpers/intervals.h"
#include "sync/coarse_search.h"
#include "sync/correlator.h"
#include "sync/line_fit.h"
#include "sync/match_rule.h"
#include "sync/parts.h"
#include "sync/rival.h"
#include "sync/voting.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Candidates are told apart on at most about so many of the input's cues,
// spread evenly: a wrong candidate matches few of them as surely as of
// all, and a long input's refinements would cost each candidate its length.
constexpr std::size_t kMostCandidateCues = 50000;
// A found speed this close to a frame-rate ratio may be a staircase of
// delays at that ratio instead: steps of a second at four to six ad breaks
// of a 50-minute episode are fitted as a drift of up to 0.1 % or more, and
// one break of 3 s in four minutes of a film as one of 0.5 % to 1.9 %
// (the nearest ratio is tried however far).
constexpr double kSnapReach = kSpeedReach;
// Cues that belong at a delay further than this from their part's are a
// compromise no file may be written with (when a fifth of the matches).
constexpr double kFarOff = 1.0;
// Cues this far from all others are strays (a credit, a slip of the hour):
// a film's dialogue never pauses for an hour, and fewer than kMinimumCues
// of them could not be a part of their own.
constexpr double kStraySeconds = 3600;
// A candidate of the quick look that matches this share of the cues it
// compares, far beyond luck, settles the search: a candidate near it is
// refined to the same mapping, and one far from it that placed as many
// starts would be a rival the rival delay's test refuses anyway (a
// translation matches 40 to 65 % of its cues one to one).
constexpr double kSettlingShare = 0.5;

// The cues [first, last) of spans (sorted by start) that the search looks
// at: all but runs of fewer than kMinimumCues cues, before the first or
// after the last run of as many, that lie kStraySeconds or more from every
// other cue. Such strays would stretch the rasters over the time between,
// and a far-off cue of the reference would add that time to the span the
// chance is reckoned over.
std::pair<std::size_t, std::size_t> withoutStrays(const std::vector<CueSpan> &spans)
{
    std::size_t first = spans.size(), last = 0;
    std::size_t run = 0;
    double runEnd = -INFINITY;
    for (std::size_t i = 0; i <= spans.size(); ++i) {
        if (i < spans.size() && (i == 0 || spans[i].start - runEnd < kStraySeconds)) {
            runEnd = std::max(runEnd, spans[i].end);
            continue;
        }
        // The run [run, i) ends here.
        if (i - run >= std::size_t(kMinimumCues)) {
            first = std::min(first, run);
            last = i;
        }
        if (i < spans.size()) {
            run = i;
            runEnd = spans[i].end;
        }
    }
    if (first >= last)
        return {0, spans.size()};
    return {first, last};
}

// The input's cues as their starts alone (each covering
// kShortestCoverSeconds in the raster).
std::vector<CueSpan> startsOf(const std::vector<CueSpan> &input)
{
    std::vector<CueSpan> starts;
    starts.reserve(input.size());
    for (const CueSpan &s : input)
        starts.push_back({s.start, s.start, s.hasEnd});
    return starts;
}

// Whether a candidate is one of those tried already (within a speed step
// and two bins of the delay).
bool isAmong(const Candidate &c, const std::vector<Candidate> &candidates)
{
    return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate &r) {
        return std::fabs(r.speed / c.speed - 1) <= r.speedStep && std::fabs(r.delay - c.delay) <= 2 * r.step;
    });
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
    return mergedIntervals(ranges, &std::pair<double, double>::first, &std::pair<double, double>::second);
}

std::vector<CueSpan> finiteByStart(const std::vector<CueSpan> &spans)
{
    std::vector<CueSpan> kept;
    kept.reserve(spans.size());
    for (const CueSpan &s : spans) {
        if (std::isfinite(s.start) && std::isfinite(s.end))
            kept.push_back({s.start, std::max(s.start, s.end), s.hasEnd});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CueSpan &a, const CueSpan &b) { return a.start < b.start; });
    return kept;
}

namespace {

// The cues of a range of spans.
std::vector<CueSpan> within(const std::vector<CueSpan> &spans, std::pair<std::size_t, std::size_t> range)
{
    return std::vector<CueSpan>(spans.begin() + std::ptrdiff_t(range.first), spans.begin() + std::ptrdiff_t(range.second));
}

// Whether a mapping by one delay passes the match rule with the share
// left to spare that no other could beat it: its matches beyond luck, and
// at least kSettlingShare of the cues compared. The quick look stopped
// only at a candidate that matches every cue, which a translation never
// does (its own segmentation leaves a third of its cues or more
// unmatched), so that such pairs cost the full search: 7.6 times a
// tgshift run of the same file.
bool isBeyondDoubt(const Reference &reference, const std::vector<CueSpan> &input, const Mapping &mapping)
{
    const std::vector<double> mapped = mappedStarts(input, 0, input.size(), mapping.speed, mapping.delays[0]);
    const std::vector<int> pair = pairOneToOne(reference.starts, mapped, kMatchSeconds);
    const std::vector<double> chances = localChances(reference, mapped);
    int compared = 0, matched = 0;
    double chance = 0;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        if (std::isnan(chances[i]))
            continue;
        ++compared;
        chance += chances[i];
        matched += pair[i] >= 0;
    }
    if (matched < kMinimumCues)
        return false;
    const double share = double(matched) / compared;
    return share >= kSettlingShare && share >= chance / compared + kMargin
            && log10ChanceOfMatching(compared, matched, chance / compared) <= kLuckExponent;
}

// The candidates, each voted on and refined; the one that matches most
// cues wins. In a long input, every so many cues take part, and the winner
// is refined on all of them. False when there is no candidate.
bool bestCandidate(Correlator &correlator, const Raster &raster, Overview *overview, const Reference &reference,
                   const std::vector<CueSpan> &input, Mapping *best)
{
    const std::size_t every = (input.size() + kMostCandidateCues - 1) / kMostCandidateCues;
    std::vector<CueSpan> sampled;
    for (std::size_t i = 0; every > 1 && i < input.size(); i += every)
        sampled.push_back(input[i]);
    const std::vector<CueSpan> &judged = every > 1 ? sampled : input;
    int bestMatched = -1;
    double bestCandidateSpeed = 1;
    // Each candidate voted on and refined; true once one matches every cue,
    // since no later one can match more and a tie keeps the earlier.
    const auto tryCandidate = [&](const Candidate &candidate) {
        Mapping mapping = votedMapping(reference, judged, candidate, raster.inputLength);
        refine(reference, judged, candidate.speed, &mapping);
        const std::vector<bool> matched = matchedUnder(reference, judged, mapping.speed, mapping.delays[0]);
        const int count = int(std::count(matched.begin(), matched.end(), true));
        if (count > bestMatched) {
            bestMatched = count;
            *best = mapping;
            bestCandidateSpeed = candidate.speed;
        }
        return std::size_t(count) == judged.size();
    };
    // A quick look first: the overview's candidates, when one matches every
    // cue. Then the coverage's, and the starts' (those not tried yet): cues
    // of an input timed apart may cover all of its dialogue from one to the
    // next, so that their coverage correlates best with the reference's
    // busiest stretch, wherever it is, while their starts still fall where
    // the reference's cues begin.
    std::vector<Candidate> tried;
    const auto tryNew = [&](const std::vector<Candidate> &candidates) {
        for (const Candidate &candidate : candidates) {
            if (isAmong(candidate, tried))
                continue;
            tried.push_back(candidate);
            if (tryCandidate(candidate))
                return true;
        }
        return false;
    };
    const std::vector<std::pair<double, double>> ranges = searchedSpeeds();
    const bool settled = overview
            && (tryNew(coarseCandidates(correlator, raster, overview, ranges, judged))
                || (bestMatched >= 0 && isBeyondDoubt(reference, judged, *best)));
    if (!settled && !tryNew(coarseCandidates(correlator, raster, nullptr, ranges, judged)))
        tryNew(coarseCandidates(correlator, raster, nullptr, ranges, startsOf(judged)));
    if (bestMatched >= 0 && every > 1) {
        best->partOf.assign(input.size(), 0);
        refine(reference, input, bestCandidateSpeed, best);
    }
    return bestMatched >= 0;
}

// Further delays, and the parts they make. A staircase of small steps of
// the delay (ad breaks) also fits a slight drift; the nearest frame-rate
// ratio, and any within kSnapReach, is tried with parts too, and wins when
// its parts match closer than the drift by more than they cost.
PartedMapping partedOrSnapped(Correlator &correlator, const Raster &raster, const Reference &reference,
                              const std::vector<CueSpan> &input, const Mapping &best, const SearchBars &bars)
{
    PartedMapping parted = partedMapping(correlator, raster, reference, input, best, bars);
    // One delay that matches all but a few cues' worth of closeness is no
    // staircase: parts could not come closer by the cost of a break, since
    // no cue counts more than 1 (the everyday pair, whose drift is the
    // frame-rate ratio 1.001).
    if (parted.mapping.delays.size() == 1 && parted.closeness > double(input.size()) - kBreakPenalty)
        return parted;
    const std::vector<double> ratios = frameRateRatios();
    const auto off = [&](double ratio) { return std::fabs(std::log(ratio / best.speed)); };
    const double nearest = *std::min_element(ratios.begin(), ratios.end(), [&](double a, double b) { return off(a) < off(b); });
    for (const double ratio : ratios) {
        if (!(ratio == nearest || off(ratio) < kSnapReach) || off(ratio) < 1e-7)
            continue;
        Mapping snapped = best;
        snapped.speed = ratio;
        const double middle = 0.5 * (input.front().start + input.back().start);
        const double reach = 1 + std::fabs(best.speed - ratio) * raster.inputLength;
        std::vector<double> votes;
        double most = 0;
        snapped.delays = {votedDelay(reference, input, 0, input.size(), ratio,
                                     best.delays[0] + (best.speed - ratio) * middle, reach, votes, &most)};
        PartedMapping other = partedMapping(correlator, raster, reference, input, snapped, bars);
        const double cost = kBreakPenalty * (double(other.mapping.delays.size()) - double(parted.mapping.delays.size()));
        if (other.closeness > parted.closeness + cost)
            parted = std::move(other);
    }
    return parted;
}

// Where the match breaks down, in the input's time, or NaN: cues that
// another delay found matches, more than kFarOff from their part's, and
// their part's does not; when they are a fifth of the matches and beyond
// luck by the match rule's standard (each unmatched cue matched by one of
// those delays at their local chances). A translation's own segmentation
// leaves a third of its cues or more unmatched, and each of a few delays
// matches some of those by chance (a fifth of them at a local chance of
// 15 to 20 %), as many as a part that belongs elsewhere would: 281 of 774
// where 212 were to be expected, 10^-7.3, on a translation moved by one
// delay; 27 of 59 against 5, 10^-13.4, where runs of cues too short to be
// parts belong 500 s away.
double breakdownOf(const Reference &reference, const std::vector<CueSpan> &input, const PartedMapping &parted,
                   int matchedCues)
{
    const Mapping &best = parted.mapping;
    const std::vector<std::vector<bool>> &matched = parted.matched;
    struct Elsewhere
    {
        double delay;
        std::vector<bool> matched;
        std::vector<double> chances; // the local chance of each cue under it
    };
    std::vector<Elsewhere> elsewhere;
    const auto add = [&](double delay, std::vector<bool> matches) {
        elsewhere.push_back({delay, std::move(matches),
                             localChances(reference, mappedStarts(input, 0, input.size(), best.speed, delay))});
    };
    for (const FoundDelay &f : parted.found) {
        if (std::none_of(best.delays.begin(), best.delays.end(),
                         [&](double d) { return std::fabs(d - f.delay) < kDistinctDelays; }))
            add(f.delay, matchedUnder(reference, input, best.speed, f.delay));
    }
    for (std::size_t k = 0; k < best.delays.size(); ++k)
        add(best.delays[k], matched[k]);
    int misplaced = 0, unmatched = 0;
    double byChance = 0; // the misplaced cues that luck alone would give
    double firstMisplaced = std::nan("");
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (matched[std::size_t(best.partOf[i])][i])
            continue;
        ++unmatched;
        const double own = best.delayOf(i);
        bool elsewhereMatched = false;
        double missedByAll = 1;
        for (const Elsewhere &e : elsewhere) {
            if (!(std::fabs(e.delay - own) > kFarOff))
                continue;
            elsewhereMatched = elsewhereMatched || e.matched[i];
            if (!std::isnan(e.chances[i]))
                missedByAll *= 1 - e.chances[i];
        }
        byChance += 1 - missedByAll;
        if (elsewhereMatched) {
            ++misplaced;
            if (std::isnan(firstMisplaced))
                firstMisplaced = input[i].start;
        }
    }
    const bool beyondLuck = unmatched > 0
            && log10ChanceOfMatching(unmatched, misplaced, std::min(1.0, byChance / unmatched)) <= kLuckExponent;
    return beyondLuck && 5 * misplaced >= matchedCues + misplaced ? firstMisplaced : std::nan("");
}

// The delay far from a part's own that comes nearest to it, of all the
// parts (their cues counted in input), into *result.
void findRival(const std::vector<CueSpan> &referenceCues, const Reference &reference, const std::vector<CueSpan> &input,
               Alignment *result)
{
    RivalSearch rivals(referenceCues, input, result->speed);
    for (const AlignedPart &part : result->parts) {
        const std::size_t first = std::size_t(part.firstCue);
        const Rival rival = rivals.rivalOf(reference, input, first, first + std::size_t(part.cues), part.delaySeconds);
        if (!std::isnan(rival.delay) && (std::isnan(result->rivalDelaySeconds) || rival.standing > result->rivalStanding)) {
            result->rivalDelaySeconds = rival.delay;
            result->rivalledDelaySeconds = part.delaySeconds;
            result->rivalStanding = rival.standing;
        }
    }
}

} // namespace

Alignment alignCues(const std::vector<CueSpan> &referenceSpans, const std::vector<CueSpan> &inputSpans,
                    const SearchBars &bars)
{
    Alignment result;
    result.inputCues = int(inputSpans.size());
    const std::vector<CueSpan> allReference = finiteByStart(referenceSpans);
    const std::vector<CueSpan> allInput = finiteByStart(inputSpans);
    if (allReference.empty() || allInput.empty())
        return result;
    const std::vector<CueSpan> referenceCues = within(allReference, withoutStrays(allReference));
    const auto inputRange = withoutStrays(allInput);
    const std::vector<CueSpan> input = within(allInput, inputRange);
    const Reference reference(referenceCues);
    const double fastest = searchedSpeeds().back().second;
    const Raster raster = rasterFor(referenceCues, input, fastest);
    Correlator correlator(raster.length);
    correlator.takeReference(correlator.rasterize(referenceCues, 1, raster.referenceStart, raster.step));
    std::optional<Overview> overview;
    if (raster.length / kOverviewBins > 1)
        overview.emplace(raster, raster.length / kOverviewBins, referenceCues);

    Mapping best;
    if (!bestCandidate(correlator, raster, overview ? &*overview : nullptr, reference, input, &best))
        return result;
    const PartedMapping parted = partedOrSnapped(correlator, raster, reference, input, best, bars);
    best = parted.mapping;
    const MatchStatistics statistics =
            judge(reference, referenceCues, best.mappedStarts(input), best.mappedEnds(input));
    result.comparedCues = statistics.comparedCues;
    result.matchedCues = statistics.matchedCues;
    result.matchedShare = statistics.matchedShare;
    result.chanceShare = statistics.chanceShare;
    result.overlapShare = statistics.overlapShare;
    result.speed = best.speed;
    result.parts = partsOf(input, best, parted.matched);
    findRival(referenceCues, reference, input, &result);
    // The input's strays belong to the parts beside them.
    for (AlignedPart &part : result.parts)
        part.firstCue += int(inputRange.first);
    result.parts.front().firstCue = 0;
    result.parts.front().inputStart = allInput.front().start;
    result.parts.front().cues += int(inputRange.first);
    result.parts.back().cues += int(allInput.size() - inputRange.second);
    const auto main = std::max_element(result.parts.begin(), result.parts.end(),
                                       [](const AlignedPart &a, const AlignedPart &b) { return a.matchedCues < b.matchedCues; });
    result.delaySeconds = main->delaySeconds;
    result.breakdownSeconds = breakdownOf(reference, input, parted, result.matchedCues);
    return result;
}
