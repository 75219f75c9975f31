/*
 * Judges how well a mapping of input cue starts lands on a reference's starts, and how unlikely
 * that is by chance. Reference turns the reference spans into sorted starts and ends plus merged
 * zones within its tolerance of a start, from which chanceAt gives the local share of time where a
 * random start would match. pairOneToOne pairs mapped times with reference starts one to one, and
 * cueFates, judge and the luck functions build on it, summing local chances and passing counts to
 * log10ChanceOfMatching, a binomial tail. isConvincing applies the match rule's checks in a fixed
 * order to a finished Alignment.
 */
#include "sync/match_rule.h"

#include "helpers/intervals.h"
#include "sync/alignment.h"
#include "sync/sorted_walk.h"

#include <algorithm>
#include <cmath>

namespace {

// The local chance: reference time this far either side of a mapped start,
// a scene or two, shows how densely the reference's starts lie there.
constexpr double kChanceWindowSeconds = 30;

} // namespace

// `spans` must hold at least one span, because starts.front() and back() are read unguarded.
// Example: tolerance 0.3 and starts 10, 10.4, 20 give zones [9.7, 10.7] and [19.7, 20.3], with
// zoneBefore 0 and 1.0, for 1.6 s in all.
Reference::Reference(const std::vector<CueSpan> &spans, double within)
    : tolerance(within)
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
        // Starts are sorted, so an overlap can only be with the last zone, and x + tolerance never
        // falls short of its end; only the stretch past that end adds to the total.
        if (!zoneTo.empty() && x - tolerance <= zoneTo.back()) {
            total += x + tolerance - zoneTo.back();
            zoneTo.back() = x + tolerance;
            continue;
        }
        zoneFrom.push_back(x - tolerance);
        zoneTo.push_back(x + tolerance);
        zoneBefore.push_back(total);
        total += 2 * tolerance;
    }
}

// upperBound gives the count of zones starting at or before x, and the last of them counts only up
// to x. With the zones above, x = 10.5 gives 0 + 10.5 - 9.7 = 0.8, and x = 15 gives the whole
// first zone, 1.0.
double Reference::zonesBefore(double x, std::size_t *at) const
{
    const std::size_t above = sortedWalk::upperBound(zoneFrom, x, at);
    if (above == 0)
        return 0;
    const std::size_t i = above - 1;
    return zoneBefore[i] + std::min(x, zoneTo[i]) - zoneFrom[i];
}

// The 60-second window is clipped to the reference's own stretch, widened by the tolerance, so
// near the ends the share is not diluted by time with no starts. With the starts above and x = 10,
// the window is [9.7, 20.3] with 1.6 s of zones, so the chance is 1.6 / 10.6 ≈ 0.15. Two hints are
// kept because the window's two ends move separately.
double Reference::chanceAt(double x, Hint *hint) const
{
    const double from = std::max(x - kChanceWindowSeconds, firstStart - tolerance);
    const double to = std::min(x + kChanceWindowSeconds, lastStart + tolerance);
    // An empty or NaN window counts as a certain match, 1.
    if (!(to > from))
        return 1;
    return std::min(1.0, (zonesBefore(to, &hint->to) - zonesBefore(from, &hint->from)) / (to - from));
}

std::vector<int> pairOneToOne(const std::vector<double> &sorted, const std::vector<double> &mapped, double tolerance)
{
    std::vector<int> pair(mapped.size(), -1);
    if (sorted.empty())
        return pair;
    std::vector<int> owner(sorted.size(), -1);
    // The times come mostly in order: the first value not below each is
    // walked to from the last one's.
    std::size_t above = 0;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        const double x = mapped[i];
        if (std::isnan(x))
            continue;
        sortedWalk::lowerBound(sorted, x, &above);
        // The nearer neighbour of x; on a tie the higher value is taken.
        const std::size_t j = above == sorted.size() ? above - 1
                : above == 0 || sorted[above] - x <= x - sorted[above - 1] ? above
                                                                          : above - 1;
        const double distance = std::fabs(sorted[j] - x);
        // Written negated so that a NaN distance is skipped too.
        if (!(distance <= tolerance))
            continue;
        const int previous = owner[j];
        // An earlier time as near or nearer keeps the value. A nearer later time takes it, and the
        // earlier time is left unpaired rather than tried against another value.
        if (previous >= 0 && std::fabs(sorted[j] - mapped[std::size_t(previous)]) <= distance)
            continue;
        if (previous >= 0)
            pair[std::size_t(previous)] = -1;
        owner[j] = int(i);
        pair[i] = int(j);
    }
    return pair;
}

std::vector<double> mappedStarts(const std::vector<CueSpan> &input, std::size_t from, std::size_t to, double speed,
                                 double delay)
{
    std::vector<double> mapped(to - from);
    for (std::size_t i = from; i < to; ++i)
        mapped[i - from] = speed * input[i].start + delay;
    return mapped;
}

std::vector<bool> matchedUnder(const Reference &reference, const std::vector<CueSpan> &input, double speed,
                               double delay)
{
    const std::vector<double> mapped = mappedStarts(input, 0, input.size(), speed, delay);
    const std::vector<int> pair = pairOneToOne(reference.starts, mapped, kMatchSeconds);
    std::vector<bool> matched(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        matched[i] = pair[i] >= 0;
    return matched;
}

std::vector<CueFate> cueFates(const Reference &reference, const std::vector<double> &mapped,
                              const std::vector<double> &mappedEnds)
{
    double inputFirst = INFINITY, inputLast = -INFINITY;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        inputFirst = std::min(inputFirst, mapped[i]);
        inputLast = std::max(inputLast, mappedEnds[i]);
    }
    // The span both files cover at the mapping.
    const double from = std::max(inputFirst, reference.firstStart) - kMatchSeconds;
    const double to = std::min(inputLast, reference.lastEnd) + kMatchSeconds;
    // Pairing runs over every cue before the span test, so the one-to-one rule sees out-of-span
    // cues too.
    const std::vector<int> pair = pairOneToOne(reference.starts, mapped, kMatchSeconds);
    std::vector<CueFate> fates(mapped.size(), CueFate::OutOfSpan);
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        if (mapped[i] >= from && mapped[i] <= to)
            fates[i] = pair[i] >= 0 ? CueFate::Matched : CueFate::Unmatched;
    }
    return fates;
}

MatchStatistics judge(const Reference &reference, const std::vector<CueSpan> &referenceSpans,
                      const std::vector<double> &mapped, const std::vector<double> &mappedEnds)
{
    MatchStatistics result;
    const std::vector<CueFate> fates = cueFates(reference, mapped, mappedEnds);
    int compared = 0, matched = 0;
    double chance = 0;
    Reference::Hint hint;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        if (fates[i] == CueFate::OutOfSpan)
            continue;
        ++compared;
        matched += fates[i] == CueFate::Matched;
        chance += reference.chanceAt(mapped[i], &hint);
    }
    result.comparedCues = compared;
    result.matchedCues = matched;
    result.matchedShare = compared > 0 ? double(matched) / compared : 0;
    result.chanceShare = compared > 0 ? chance / compared : 0;

    // Of the mapped input cue time, the share inside reference cues.
    const std::vector<CueSpan> merged = mergedIntervals(referenceSpans, &CueSpan::start, &CueSpan::end);
    double total = 0, inside = 0;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        const double a = mapped[i];
        const double b = mappedEnds[i];
        // Cues with no positive length, or with NaN times, add nothing.
        if (!(b > a))
            continue;
        total += b - a;
        // The first merged interval ending after a, then every one starting before b, each clipped
        // to [a, b]. A cue [10, 14] over merged [9, 11], [12, 13], [15, 16] adds 1 + 1 of 4 s, a
        // share of 0.5. The search needs `merged` sorted and disjoint.
        auto it = std::upper_bound(merged.begin(), merged.end(), a,
                                   [](double x, const CueSpan &s) { return x < s.end; });
        for (; it != merged.end() && it->start < b; ++it)
            inside += std::min(b, it->end) - std::max(a, it->start);
    }
    result.overlapShare = total > 0 ? inside / total : 0;
    return result;
}

namespace {

// Unlike cueFates, only the reference's span decides here, not the input's.
bool isCompared(const Reference &reference, double mapped)
{
    return mapped >= reference.firstStart - kMatchSeconds && mapped <= reference.lastEnd + kMatchSeconds;
}

// Matched is capped at compared, and the chance used is the mean local chance.
double luckOfSums(int compared, double chance, int matched)
{
    if (compared == 0)
        return 0;
    return log10ChanceOfMatching(compared, std::min(matched, compared), chance / compared);
}

} // namespace

// `matched` comes from the caller; only those of `cues` inside the reference's span are counted as
// compared.
double luckOf(const Reference &reference, const std::vector<double> &mapped, const std::vector<std::size_t> &cues,
              int matched)
{
    int compared = 0;
    double chance = 0;
    Reference::Hint hint;
    for (const std::size_t i : cues) {
        if (!isCompared(reference, mapped[i]))
            continue;
        ++compared;
        chance += reference.chanceAt(mapped[i], &hint);
    }
    return luckOfSums(compared, chance, matched);
}

// Computed once so that luckOfChances can judge many ranges again without calling chanceAt each
// time.
std::vector<double> localChances(const Reference &reference, const std::vector<double> &mapped)
{
    std::vector<double> chances(mapped.size());
    Reference::Hint hint;
    for (std::size_t i = 0; i < mapped.size(); ++i)
        chances[i] = isCompared(reference, mapped[i]) ? reference.chanceAt(mapped[i], &hint) : std::nan("");
    return chances;
}

double luckOfChances(const std::vector<double> &chances, std::size_t from, std::size_t to, int matched)
{
    int compared = 0;
    double chance = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (std::isnan(chances[i]))
            continue;
        ++compared;
        chance += chances[i];
    }
    return luckOfSums(compared, chance, matched);
}

// A Reference built at `within` makes both the pairing and the local chances use that tolerance. A
// wider one raises each chance, so it takes more matches to reach the same luck.
double luckWithin(const std::vector<CueSpan> &reference, const std::vector<double> &mapped, double within)
{
    if (reference.empty())
        return 0;
    const Reference close(reference, within);
    const std::vector<int> pair = pairOneToOne(close.starts, mapped, within);
    int compared = 0, matched = 0;
    double chance = 0;
    Reference::Hint hint;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        if (!isCompared(close, mapped[i]))
            continue;
        ++compared;
        matched += pair[i] >= 0;
        chance += close.chanceAt(mapped[i], &hint);
    }
    return luckOfSums(compared, chance, matched);
}

// P(X ≥ k) for X binomial(n, p), in log10. k ≤ 0 is certain (0); p ≤ 0 or k > n is impossible
// (-inf); p ≥ 1 is certain.
double log10ChanceOfMatching(int n, int k, double p)
{
    if (k <= 0)
        return 0;
    if (p <= 0)
        return -INFINITY;
    if (p >= 1)
        return 0;
    if (k > n)
        return -INFINITY;
    const double logP = std::log(p);
    const double logQ = std::log1p(-p);
    // term(i) is the natural log of C(n, i) p^i q^(n-i), computed through lgamma so that the
    // binomial coefficient cannot overflow.
    const auto term = [&](int i) {
        return std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) + i * logP + (n - i) * logQ;
    };
    // The terms rise up to the mode and fall beyond it. Above the mode the
    // tail is summed in logarithms from its largest term, the k-th, down;
    // at or below it, the tail is one less the terms below k, summed from
    // the (k-1)-th down, so that no term is summed far above its first.
    const int mode = int(std::floor((n + 1) * p));
    // Example: n = 20, p = 0.2, k = 16 gives a mode of floor(4.2) = 4, so the upper tail is summed
    // upward from term(16), its largest.
    const bool upper = k > mode;
    const int first = upper ? k : k - 1;
    const double largest = term(first);
    double sum = 0;
    for (int i = first; upper ? i <= n : i >= 0; i += upper ? 1 : -1) {
        const double t = term(i) - largest;
        // Every later term is smaller than this one, so each term dropped is below e^-50 of the
        // largest.
        if (t < -50)
            break;
        sum += std::exp(t);
    }
    const double logSum = largest + std::log(sum);
    if (upper)
        return logSum / std::log(10.0);
    // One minus the lower tail, through log1p to keep precision when the lower tail is small.
    return std::log1p(-std::exp(logSum)) / std::log(10.0);
}

// The checks run in this order, and the first to fail sets *why; on success *why is left
// untouched.
bool isConvincing(const Alignment &alignment, int referenceCues, const char **why, double luckExponent)
{
    if (alignment.inputCues < kMinimumCues || referenceCues < kMinimumCues) {
        *why = kTooFewReason;
        return false;
    }
    const double luck = log10ChanceOfMatching(alignment.comparedCues, alignment.matchedCues, alignment.chanceShare);
    // The loose path lets through a match that misses luckExponent only if it also reaches the
    // loose speech bar, has its starts close to the onsets, and has enough overlap.
    const bool close = luck <= kSpeechLooseLuckExponent && alignment.closeLuck <= kCloseLuckExponent
            && alignment.overlapShare >= kCloseOverlap;
    // Even on the loose path, the minimum of matches and the margin over chance still apply.
    if (alignment.matchedCues < kMinimumCues || alignment.matchedShare < alignment.chanceShare + kMargin
        || (luck > luckExponent && !close)) {
        *why = kChanceReason;
        return false;
    }
    // Any number here, rather than NaN, fails the alignment as breaking down.
    if (!std::isnan(alignment.breakdownSeconds)) {
        *why = kBreakdownReason;
        return false;
    }
    if (alignment.rivalStanding >= kAmbiguity) {
        *why = kRivalReason;
        return false;
    }
    return true;
}
