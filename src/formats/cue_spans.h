#pragma once

#include "formats/formats.h"
#include "helpers/white_space.h"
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
// reports the whole cues it finds (the text's white space as
// whiteSpaceFor() gives it). A cue without an end is closed as
// closeOpenCues() closes it, by the next cue of the file.
// framesPerSecond is the rate of a format that counts frames (its text's
// own comes first).
CueTimes readCueSpans(const SubtitleFormat &format, const QString &text, WhiteSpace whiteSpace,
                      double framesPerSecond = 0);
