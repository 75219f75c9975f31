#pragma once

#include "timing/cue_span.h"

#include <QString>

#include <vector>

// What a stream of a film holds, as far as tgsync can use it.
enum class StreamKind {
    Audio,
    TextSubtitles,    // SubRip, SubStation, WebVTT, mov_text and other text
    PictureSubtitles, // PGS, DVD, DVB: pictures, with no text to read
    Other,            // video, data, attachments
};

struct FilmStream
{
    int index = -1;   // as ffprobe numbers the file's streams
    StreamKind kind = StreamKind::Other;
    QString codec;    // the codec's short name
    QString language; // its language tag, empty when it has none
    double framesPerSecond = 0; // a video stream's frame rate; 0 for any other stream, or none given
};

// The frame rate of the first video stream among streams, 0 when none has one.
double firstVideoFrameRate(const std::vector<FilmStream> &streams);

// The streams of the film at path, opened as decodeAudio() opens it; false
// after the one line in *error when it does not open.
bool filmStreams(const QString &path, std::vector<FilmStream> *streams, QString *error);

// The cues of a text subtitle stream: each packet's time and duration, from
// time 0 of the film (a packet without a duration closed as
// closeOpenCues() closes it); sorted by start. False after the one line
// in *error when the file cannot be read.
bool readSubtitleCues(const QString &path, int stream, std::vector<CueSpan> *cues, QString *error);
