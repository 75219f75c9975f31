#pragma once

#include "reference/cue_spans.h"

#include <QString>

#include <vector>

// Reads a film given as tgsync's reference: decodes one audio stream
// (audioStream, or -1 for the default one), marks its speech and returns the
// stretches of speech as the reference's cue spans, and in *streamIndex the
// stream read. Reports "Reference: PATH", the stream used and the share of
// speech on the standard error stream, with a progress line while decoding
// when it is a terminal; on failure reports the one line and returns false.
bool loadFilmReference(const QString &path, int audioStream, std::vector<CueSpan> *spans, int *streamIndex);

// The same for another audio stream of a film already named: without the
// "Reference:" line.
bool readFilmSpeech(const QString &path, int audioStream, std::vector<CueSpan> *spans, int *streamIndex);
