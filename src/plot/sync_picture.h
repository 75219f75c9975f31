#pragma once

#include "sync/alignment.h"
#include "timing/cue_span.h"

#include <QByteArray>
#include <QString>

#include <vector>

// All a picture of a sync needs, as plain values.
struct SyncPicture
{
    QString title;                  // placed at the top, wrapped to the width; "\n" starts another line
    double speed = 1;               // the alignment's speed
    double chanceShare = 0;         // the share of matches chance would give, for the counts' line under the title
    std::vector<AlignedPart> parts; // the delays applied; empty for a run that found none
    std::vector<CueSpan> reference; // the reference's cues or speech, in its own time
    std::vector<CueSpan> input;     // the input's cues, in its own time
};

// How a cue's dot tells its lot.
enum class DotKind {
    Matched,    // matched under the match rule (cueFates()) at its part's delay
    Unmatched,  // in the span both files cover, but not matched
    OutOfSpan,  // mapped outside that span
};

// One input cue: at its start, in the input's time, and the delay that
// would map it onto the nearest reference start.
struct PictureDot
{
    double seconds;
    double delaySeconds; // clamped to the picture's delay range
    DotKind kind;
    bool clamped;        // its delay lay beyond the range
};

// A point of the delay line, in the input's time.
struct DelayPoint
{
    double seconds;
    double delaySeconds;
};

// A stretch of the reference band, in the input's time.
struct BandRun
{
    double from;
    double to;
};

// The picture in seconds, before any of it becomes a coordinate.
struct SyncGeometry
{
    double fromSeconds = 0; // the input's time across
    double toSeconds = 1;
    double lowestDelay = -1; // the delay range upwards
    double highestDelay = 1;
    std::vector<PictureDot> dots;         // in the input's order by start
    std::vector<DelayPoint> delayLine;    // a step per part; empty without parts
    std::vector<BandRun> referenceBand;   // sorted, disjoint
};

// How far the delay range reaches beyond the delays applied: an unmatched
// cue's nearest reference start lies within half a reference gap, a few
// seconds, and the kMatchSeconds band must still show.
inline constexpr double kDelayReachSeconds = 5;

// Where everything of the picture lies. The delay range reaches
// kDelayReachSeconds beyond the parts' delays (beyond the dots' median
// without parts); the time range holds every input cue, the reference band
// and 0.
SyncGeometry syncGeometry(const SyncPicture &picture);

// The picture as a self-contained SVG document, UTF-8. Under the title, a
// line gives the speed and the dots' counts: "speed 1.000000, 42 of 42 cues
// matched within 0.3 s (100.0%; chance: 13.4%)", the numbers the legend
// gives.
QByteArray drawSyncPicture(const SyncPicture &picture);
