#pragma once

#include "sync/alignment.h"
#include "timing/cue_span.h"
#include "timing/time_mapping.h"

#include <QString>

#include <vector>

// The mapping an alignment is applied by, as tgsync prints it and as
// tgshift reads it back: the printed options are the ones applied, so that
// tgshift given them writes the same bytes.
struct AppliedMapping
{
    TimeMapping mapping;              // the speed, the first part's delay, a change for each further part
    QString speedText;                // the speed, to ten decimals
    std::vector<QString> delayTexts;  // each part's delay in milliseconds, to three decimals
    QString unusable;                 // what cannot be applied ("speed and delay (S D)"), empty when all can
};

// The mapping of an alignment of an input whose own offset (a VobSub
// index's) is inputOffsetMs: that offset is added to the delay unscaled,
// while the alignment mapped the times with it, so each delay makes up
// (speed − 1) × offset.
AppliedMapping appliedMapping(const Alignment &alignment, double inputOffsetMs);

// A delay of the alignment's search, in seconds, as the delay in
// milliseconds that maps the same input (see appliedMapping), to three
// decimals.
QString appliedDelayText(const Alignment &alignment, double delaySeconds, double inputOffsetMs);

// A cue moved by less than this is where it was: a frame of 23.976 fps
// film, the longest frame of the common rates, is as fine as a player shows
// a cue, and a sync of a file that was right finds noise of a few
// milliseconds to tens of them (a second run on its own output: 0.01 ms; a
// right episode against its film: 38 ms).
inline constexpr double kInSyncMs = 1001.0 / 24;

// Whether the mapping moves every cue of the input (its start, and its end
// when the file gives one; each by its part's delay) by less than
// kInSyncMs: the input is already in sync.
bool movesNoCueAFrame(const TimeMapping &mapping, const std::vector<CueSpan> &input);

// The mapping that moves nothing, as appliedMapping() prints it: speed 1
// and delay 0, for an input already in sync.
AppliedMapping unmovedMapping();
