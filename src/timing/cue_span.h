#pragma once

#include <vector>

// When a cue shows, in seconds: a subtitle's cue, or a stretch of a film's
// speech.
struct CueSpan
{
    double start;
    double end;  // the file's own end, or a made-up one when it gives none
    bool hasEnd; // whether end is the file's own
};

// A cue without an end (a VobSub index's, the last sample of timed text, a
// film's subtitle packet without a duration) shows until the next one
// starts, as players show it, and this long at most.
inline constexpr double kOpenCueSeconds = 5.0;

// Gives each cue without an end (hasEnd false) its end as players show it:
// where the next cue in the order given starts, when that is known, and
// kOpenCueSeconds after its own start at most.
void closeOpenCues(std::vector<CueSpan> *cues);
