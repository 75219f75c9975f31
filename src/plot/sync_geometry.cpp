// Where a sync's picture puts each cue, the delay line and the reference
// band, in seconds.
#include "helpers/intervals.h"
#include "plot/sync_picture.h"
#include "sync/match_rule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The delay of the part a start falls in, found by the start as the output
// applies it: the last part starting at or before it, the first before any.
// No parts: delay 0.
double delayAt(const std::vector<AlignedPart> &parts, double seconds)
{
    double delay = parts.empty() ? 0 : parts.front().delaySeconds;
    for (const AlignedPart &part : parts) {
        if (!(seconds >= part.inputStart))
            break;
        delay = part.delaySeconds;
    }
    return delay;
}

// The value of sorted nearest x; sorted is not empty.
double nearest(const std::vector<double> &sorted, double x)
{
    const auto above = std::lower_bound(sorted.begin(), sorted.end(), x);
    if (above == sorted.end())
        return sorted.back();
    if (above == sorted.begin() || *above - x <= x - *(above - 1))
        return *above;
    return *(above - 1);
}

double median(std::vector<double> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The reference mapped back into the input's time. Each part's stretch of
// the input shows the reference as that part's delay maps it, so that
// wherever the input lines up with the reference its dots stand over the
// reference's cues; one delay for all would misplace every part but one.
std::vector<BandRun> referenceBand(const std::vector<CueSpan> &reference, const std::vector<AlignedPart> &parts,
                                   double speed)
{
    constexpr double kAll = std::numeric_limits<double>::infinity();
    std::vector<BandRun> runs;
    const std::size_t stretches = std::max<std::size_t>(1, parts.size());
    for (std::size_t p = 0; p < stretches; ++p) {
        const double delay = parts.empty() ? 0 : parts[p].delaySeconds;
        const double from = p == 0 ? -kAll : parts[p].inputStart;
        const double to = p + 1 < parts.size() ? parts[p + 1].inputStart : kAll;
        for (const CueSpan &s : reference) {
            const double a = std::max(from, (s.start - delay) / speed);
            const double b = std::min(to, (s.end - delay) / speed);
            if (b >= a)
                runs.push_back({a, b});
        }
    }
    std::sort(runs.begin(), runs.end(), [](const BandRun &x, const BandRun &y) { return x.from < y.from; });
    return mergedIntervals(runs, &BandRun::from, &BandRun::to);
}

std::vector<AlignedPart> finiteParts(const std::vector<AlignedPart> &all)
{
    std::vector<AlignedPart> parts;
    for (const AlignedPart &part : all) {
        if (std::isfinite(part.inputStart) && std::isfinite(part.delaySeconds))
            parts.push_back(part);
    }
    return parts;
}

// Each input cue's dot at the delay of its nearest reference start, before
// the range is known. Its kind is its fate under the match rule, each cue
// at its part's delay, so that the counts are the rule's; without parts
// nothing is matched.
std::vector<PictureDot> dotsOf(const std::vector<CueSpan> &input, const std::vector<CueSpan> &reference,
                               const std::vector<AlignedPart> &parts, double speed)
{
    std::vector<double> starts;
    starts.reserve(reference.size());
    for (const CueSpan &s : reference)
        starts.push_back(s.start);
    std::sort(starts.begin(), starts.end());
    std::vector<double> mappedStarts, mappedEnds;
    mappedStarts.reserve(input.size());
    mappedEnds.reserve(input.size());
    for (const CueSpan &cue : input) {
        const double delay = delayAt(parts, cue.start);
        mappedStarts.push_back(speed * cue.start + delay);
        mappedEnds.push_back(speed * cue.end + delay);
    }
    std::vector<CueFate> fates(input.size(), CueFate::OutOfSpan);
    if (!reference.empty())
        fates = cueFates(Reference(reference), mappedStarts, mappedEnds);
    std::vector<PictureDot> dots;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double delay = mappedStarts[i] - speed * input[i].start;
        const double foundDelay = starts.empty() ? delay : nearest(starts, mappedStarts[i]) - speed * input[i].start;
        DotKind kind = fates[i] == CueFate::OutOfSpan ? DotKind::OutOfSpan
                : fates[i] == CueFate::Matched && !parts.empty() ? DotKind::Matched
                                                                  : DotKind::Unmatched;
        dots.push_back({input[i].start, foundDelay, kind, false});
    }
    return dots;
}

// The delay range: around the delays applied, or without any around the
// dots' median, since the full range of the dots reaches as far as the
// longest gap of the reference and would squeeze the rest flat.
void setDelayRange(const std::vector<AlignedPart> &parts, SyncGeometry *geometry)
{
    if (!parts.empty()) {
        const auto [lowest, highest] = std::minmax_element(parts.begin(), parts.end(), [](const auto &a, const auto &b) {
            return a.delaySeconds < b.delaySeconds;
        });
        geometry->lowestDelay = lowest->delaySeconds - kDelayReachSeconds;
        geometry->highestDelay = highest->delaySeconds + kDelayReachSeconds;
        return;
    }
    std::vector<double> inSpan;
    std::vector<double> all;
    for (const PictureDot &dot : geometry->dots) {
        all.push_back(dot.delaySeconds);
        if (dot.kind != DotKind::OutOfSpan)
            inSpan.push_back(dot.delaySeconds);
    }
    const double middle = !inSpan.empty() ? median(inSpan) : !all.empty() ? median(all) : 0;
    geometry->lowestDelay = middle - kDelayReachSeconds;
    geometry->highestDelay = middle + kDelayReachSeconds;
}

// The time range: 0, every input cue and the reference band.
void setTimeRange(const std::vector<CueSpan> &input, SyncGeometry *geometry)
{
    double from = 0, to = 0;
    for (const CueSpan &cue : input) {
        from = std::min(from, cue.start);
        to = std::max(to, cue.end);
    }
    if (!geometry->referenceBand.empty()) {
        from = std::min(from, geometry->referenceBand.front().from);
        for (const BandRun &run : geometry->referenceBand)
            to = std::max(to, run.to);
    }
    geometry->fromSeconds = from;
    geometry->toSeconds = to > from ? to : from + 1;
}

} // namespace

SyncGeometry syncGeometry(const SyncPicture &picture)
{
    SyncGeometry geometry;
    const double speed = picture.speed > 0 && std::isfinite(picture.speed) ? picture.speed : 1;
    const std::vector<CueSpan> input = finiteByStart(picture.input);
    const std::vector<CueSpan> reference = finiteByStart(picture.reference);
    const std::vector<AlignedPart> parts = finiteParts(picture.parts);

    geometry.dots = dotsOf(input, reference, parts, speed);
    setDelayRange(parts, &geometry);
    for (PictureDot &dot : geometry.dots) {
        const double clamped = std::clamp(dot.delaySeconds, geometry.lowestDelay, geometry.highestDelay);
        dot.clamped = clamped != dot.delaySeconds;
        dot.delaySeconds = clamped;
    }
    geometry.referenceBand = referenceBand(reference, parts, speed);
    setTimeRange(input, &geometry);

    // The delay line: each part's delay across its stretch, a step between.
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const double delay = parts[p].delaySeconds;
        geometry.delayLine.push_back({p == 0 ? geometry.fromSeconds : parts[p].inputStart, delay});
        geometry.delayLine.push_back({p + 1 < parts.size() ? parts[p + 1].inputStart : geometry.toSeconds, delay});
    }
    return geometry;
}
