#pragma once

#include "media/film_streams.h"
#include "timing/cue_span.h"

#include <QString>

#include <vector>

// Whether a reference, by its cleaned path, is a film: its extension is
// none of the subtitle formats'.
bool isFilmPath(const QString &path);

// A reference's cues, and whether they are a film's speech (whose starts
// are onsets to refine on) rather than subtitles.
struct ReferenceCues
{
    std::vector<CueSpan> spans;
    bool speech = false;
    // A film's audio stream read by default, as "stream 1 (eng, ac3)", and
    // its other audio streams, which may speak where that one does not (a
    // track of music and effects, a commentary): empty when a stream was
    // asked for, or the reference is no film's audio.
    QString stream;
    std::vector<FilmStream> otherAudio;
    int untriedAudio = 0; // the film's audio streams beyond those, never tried
    double videoFramesPerSecond = 0; // the frame rate of the film's first video stream; 0 for none
};

// Reads the cues of tgsync's reference at a cleaned path: a subtitle's cue
// spans, as its format's rewriter finds them; or a film's stream: stream N
// when given (an audio stream's speech, or a text subtitle stream's cues),
// else the speech of its default audio stream, with a line naming the text
// subtitle streams it could take instead. Reports "Reference: PATH" and
// the reading's steps; false after the failing step's one line (a stream of
// pictures or of neither kind is refused).
// With audioOnly, stream N is taken as an audio stream whatever it is (the
// older --audio-stream).
// A subtitle whose times count frames and whose text gives no rate takes
// framesPerSecond (--fps; 0 for none, refused).
bool loadReference(const QString &path, int stream, bool audioOnly, double framesPerSecond, ReferenceCues *reference);

// Reads the speech of another audio stream of the film at path, one of a
// reference's otherAudio, as the reference, without naming the film again:
// its "Audio:" and "Speech:" lines; false after the failing step's line.
// The film reader does it (reference/film_module_loader.cpp).
bool loadOtherAudio(const QString &path, const FilmStream &stream, ReferenceCues *reference);

// A film's stream as the lines name it: "stream 1 (eng, ac3)".
QString describedStream(const FilmStream &stream);
