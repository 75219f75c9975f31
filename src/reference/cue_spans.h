#pragma once

#include "formats/formats.h"
#include "input/text_encoding.h"
#include "timing/cue_span.h"

#include <QString>

#include <vector>

// The cues of a file as a player shows them.
struct CueTimes
{
    std::vector<CueSpan> spans; // sorted by start
    double offsetMs = 0;        // the file's own offset (a VobSub index's), already in the spans
};

// Reads the cue spans of a text with its format's own rewriter, which
// reports the whole cues it finds. A cue without an end (VobSub index, the
// last sample of timed text) is given one where the next cue starts, at
// most kOpenCueSeconds after its own start.
CueTimes readCueSpans(const SubtitleFormat &format, const QString &text, TextEncoding encoding);

inline constexpr double kOpenCueSeconds = 5.0;
