#pragma once

#include "sync/alignment.h"

#include <QString>

// What the reason of a refusal needs to know beyond the alignment.
struct RefusalContext
{
    int referenceCues = 0;      // the reference's cues, as the match rule counts them
    bool referenceIsSpeech = false; // they are a film's stretches of speech, not a subtitle's cues
    double inputOffsetMs = 0;   // the input's own offset (see appliedMapping), for the delays named
};

// Why tgsync refuses an alignment, as the one clause that follows "Can't
// sync 'IN' to 'REF': " (and comes before the shares of the refusal line):
// the match rule's reason (isConvincing()), with where the match breaks
// down or which two delays fit alike when that is the reason, and "the
// reference has no cues" ("the audio has no speech", "the input has no
// cues") for a file with none; empty when the alignment is convincing.
QString refusalReason(const Alignment &alignment, const RefusalContext &context);
