#pragma once

#include "media/film_streams.h"
#include "timing/cue_span.h"

#include <QString>

#include <vector>

// Reads the speech of a film given as tgsync's reference: decodes one audio
// stream (audioStream, or -1 for the default one), marks its speech and
// returns the stretches of speech as cue spans, and in *read the stream
// read. Reports the stream ("Audio: ...") and the share of speech on the
// standard error stream, with a progress line while decoding when it is a
// terminal; on failure reports the one line (helpers/memory_report.h's
// when memory runs out) and returns false.
bool readFilmSpeech(const QString &path, int audioStream, std::vector<CueSpan> *spans, FilmStream *read);
