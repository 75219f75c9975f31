#pragma once

#include "timing/cue_span.h"

#include <QString>

#include <vector>

// Whether a reference, by its cleaned path, is a film: its extension is
// none of the subtitle formats'.
bool isFilmPath(const QString &path);

// Reads the cues of tgsync's reference at a cleaned path: a subtitle's cue
// spans, as its format's rewriter finds them, or the stretches of speech of
// a film's audio stream (stream, or -1 for the film's default one). Reports
// "Reference: PATH" and the reading's steps; false after the failing step's
// one line.
bool loadReference(const QString &path, int stream, std::vector<CueSpan> *spans);
