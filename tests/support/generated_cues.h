#pragma once

#include "timing/cue_span.h"

#include <QRandomGenerator>

#include <vector>

// Cues of irregular lengths and gaps, as a film's subtitles have them (now
// and then a long silence between lines), from `from` on; the same seed
// gives the same cues.
inline std::vector<CueSpan> irregularCues(int cues, QRandomGenerator &random, double from)
{
    std::vector<CueSpan> spans;
    double t = from;
    for (int i = 0; i < cues; ++i) {
        const double length = 1 + random.bounded(4.0);
        spans.push_back({t, t + length, true});
        t += length + 0.2 + random.bounded(random.bounded(4) == 0 ? 20.0 : 3.0);
    }
    return spans;
}

inline std::vector<CueSpan> irregularCues(int cues, quint32 seed, double from)
{
    QRandomGenerator random(seed);
    return irregularCues(cues, random, from);
}

// The spans as a file timed at speed and delay has them: what belongs at
// t lies at (t - delay) / speed.
inline std::vector<CueSpan> movedCues(const std::vector<CueSpan> &spans, double speed, double delay)
{
    std::vector<CueSpan> out;
    out.reserve(spans.size());
    for (const CueSpan &s : spans)
        out.push_back({(s.start - delay) / speed, (s.end - delay) / speed, s.hasEnd});
    return out;
}
