#pragma once

#include "formats/formats.h"
#include "helpers/text_encoding.h"

#include <QString>

#include <vector>

// When a cue shows, in seconds.
struct CueSpan
{
    double start;
    double end;
};

// The cues of a file as a player shows them.
struct CueTimes
{
    std::vector<CueSpan> spans; // sorted by start
    double offsetMs = 0;        // the file's own offset (a VobSub index's), already in the spans
};

// Reads the cue spans of a text with its format's own rewriter, which tells
// every time it finds with its role. A cue without an end (VobSub index,
// timed text) shows until the next one starts, at most kOpenCueSeconds.
CueTimes readCueSpans(const SubtitleFormat &format, const QString &text, TextEncoding encoding);

inline constexpr double kOpenCueSeconds = 5.0;
