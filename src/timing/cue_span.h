#pragma once

// When a cue shows, in seconds: a subtitle's cue, or a stretch of a film's
// speech.
struct CueSpan
{
    double start;
    double end;  // the file's own end, or a made-up one when it gives none
    bool hasEnd; // whether end is the file's own
};
