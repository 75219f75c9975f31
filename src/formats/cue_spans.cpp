#include "formats/cue_spans.h"

#include <algorithm>
#include <cmath>

CueTimes readCueSpans(const SubtitleFormat &format, const QString &text, WhiteSpace whiteSpace,
                      double framesPerSecond)
{
    const TimeMapping unmoved;
    const RewriteResult found = format.rewrite(text, {unmoved, whiteSpace, true, framesPerSecond});
    CueTimes times;
    times.offsetMs = found.fileOffsetMs;
    // In the file's order, for the open cues to end where the file's next
    // one starts; a cue without a start is passed over after that.
    std::vector<CueSpan> spans;
    spans.reserve(found.cues.size());
    for (const Cue &cue : found.cues) {
        const bool hasEnd = std::isfinite(cue.end);
        spans.push_back({cue.start, hasEnd ? std::max(cue.start, cue.end) : cue.start, hasEnd});
    }
    closeOpenCues(&spans);
    times.spans.reserve(spans.size());
    std::copy_if(spans.begin(), spans.end(), std::back_inserter(times.spans),
                 [](const CueSpan &span) { return std::isfinite(span.start); });
    std::stable_sort(times.spans.begin(), times.spans.end(),
                     [](const CueSpan &a, const CueSpan &b) { return a.start < b.start; });
    return times;
}
