#pragma once

#include "sync/alignment.h"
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
