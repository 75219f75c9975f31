#pragma once

#include "media/audio_decoder.h"
#include "timing/cue_span.h"

#include <QString>

#include <vector>

// What was heard of a film: its stretches of speech, and how the reading
// went.
struct FilmSpeech
{
    std::vector<CueSpan> spans; // the stretches of speech, at the film's times
    DecodedAudio decoded;       // the stream read, and how its reading went
    double speechShare = 0;     // of the audio's frames, those that hold speech
};

// The chain from a film's audio to its speech, one consumer after another:
// the decoder hands its samples to the voice detector (voice/), which
// measures them on threads of its own while the audio is decoded on this
// one; its frames are then judged speech or not, gathered into stretches
// and put back at the film's times. Reads audio stream audioStream, or the
// default one for -1, with progress as decodeAudio() reports it. False
// after the one line in *error, decoded.outOfMemory set when memory ran
// out there; memory running out in the detector throws std::bad_alloc.
bool hearFilmSpeech(const QString &path, int audioStream, const ReadProgress &progress, FilmSpeech *speech,
                    QString *error);
