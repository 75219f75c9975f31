/*
 * Gives each open cue an end: kOpenCueSeconds after its start, cut back to the next cue's known
 * start, but never before its own.
 */
#include "timing/cue_span.h"

#include <algorithm>
#include <cmath>

void closeOpenCues(std::vector<CueSpan> *cues)
{
    for (std::size_t i = 0; i < cues->size(); ++i) {
        CueSpan &cue = (*cues)[i];
        if (cue.hasEnd)
            continue;
        cue.end = cue.start + kOpenCueSeconds;
        if (i + 1 < cues->size() && std::isfinite((*cues)[i + 1].start))
            cue.end = std::min(cue.end, std::max(cue.start, (*cues)[i + 1].start));
    }
}
