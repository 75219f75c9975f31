#pragma once

#include <vector>

// From this time of the input on (as it reads, the file's own offset
// included), the delay is delayMs.
struct DelayChange
{
    double fromSeconds;
    double delayMs;
};

// How every time of a file moves: t × speed + delay, in milliseconds. The
// delay may change part way, as tgsync finds it for a cut or an inserted
// scene: each cue then takes the delay of the part its start falls in.
struct TimeMapping
{
    double speed = 1;
    double delayMs = 0;
    std::vector<DelayChange> delayChanges = {}; // sorted by time; empty for one delay throughout
};
