/*
 * Collects each cue's start and end by running a retime job at delay 0 and speed 1 over the text.
 * The job reports every time the format rewrites, and starts are paired with the ends that follow
 * them.
 */
#include "sync/cue_spans.h"

#include "retime_job/retime_job.h"

#include <algorithm>
#include <cmath>

CueTimes readCueSpans(const SubtitleFormat &format, const QString &text, TextEncoding encoding)
{
    CueTimes times;
    double open = std::nan("");
    const auto close = [&](double end) {
        // An end before the start is raised to the start.
        times.spans.push_back({open, std::max(open, end)});
        open = std::nan("");
    };
    RetimeJob job(QString(), text, 0, 1, encoding);
    job.timeObserver = [&](double seconds, TimeRole role) {
        if (!std::isfinite(seconds))
            return;
        switch (role) {
        case TimeRole::CueStart:
            if (!std::isnan(open))
                close(std::min(seconds, open + kOpenCueSeconds));
            open = seconds;
            break;
        // An end with no open start is dropped.
        case TimeRole::CueEnd:
            if (!std::isnan(open))
                close(seconds);
            break;
        case TimeRole::Other:
            break;
        }
    };
    format.rewrite(job);
    if (!std::isnan(open))
        close(open + kOpenCueSeconds);
    times.offsetMs = job.delayMs;
    // A stable sort keeps cues with equal starts in file order.
    std::stable_sort(times.spans.begin(), times.spans.end(),
                     [](const CueSpan &a, const CueSpan &b) { return a.start < b.start; });
    return times;
}
