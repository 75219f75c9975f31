#pragma once

#include "sync/alignment.h"
#include "timing/cue_span.h"

#include <vector>

// Refines an alignment of the input's cues to speech on the cue starts
// alone: subtitlers start a cue where speech begins, while its end outlasts
// the speech by however long the text is left to be read. Each start is
// paired with the nearest onset within a tolerance that narrows, far pairs
// are dropped, and a least-squares line over the rest gives the speed (when
// the starts span enough time to tell it) and the delay.
void fitStartsToOnsets(const std::vector<CueSpan> &speech, const std::vector<CueSpan> &input,
                       Alignment *alignment);
