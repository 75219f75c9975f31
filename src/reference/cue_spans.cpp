/*
 * Reads a subtitle text's cue times by running its format's rewriter with an unmoved time mapping,
 * keeping each cue with a finite start as a span, ending open cues, then sorting the spans by
 * start.
 */
#include "reference/cue_spans.h"


#include <algorithm>
#include <cmath>

CueTimes readCueSpans(const SubtitleFormat &format, const QString &text, TextEncoding encoding)
{
    const TimeMapping unmoved;
    const RewriteResult found = format.rewrite(text, {unmoved, whiteSpaceFor(encoding), true});
    CueTimes times;
    times.offsetMs = found.fileOffsetMs;
    times.spans.reserve(found.cues.size());
    for (std::size_t i = 0; i < found.cues.size(); ++i) {
        const Cue &cue = found.cues[i];
        if (!std::isfinite(cue.start))
            continue;
        if (std::isfinite(cue.end)) {
            // An end before the start becomes a zero-length span.
            times.spans.push_back({cue.start, std::max(cue.start, cue.end), true});
            continue;
        }
        // Shown until the next cue of the file starts, as players show it.
        double end = cue.start + kOpenCueSeconds;
        // Example: a cue at 10 s ends at 12 s if the next starts at 12 s, or at 15 s if the next
        // starts at 20 s.
        if (i + 1 < found.cues.size() && std::isfinite(found.cues[i + 1].start))
            end = std::min(end, std::max(cue.start, found.cues[i + 1].start));
        times.spans.push_back({cue.start, end, false});
    }
    // Stable, so cues with equal starts keep the file's order.
    std::stable_sort(times.spans.begin(), times.spans.end(),
                     [](const CueSpan &a, const CueSpan &b) { return a.start < b.start; });
    return times;
}
