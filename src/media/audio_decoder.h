#pragma once

#include "media/film_streams.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

// The audio stream a film was read from, and how the reading went.
struct DecodedAudio
{
    FilmStream stream;           // the stream read
    int audioStreams = 0;        // in the file
    double seconds = 0;          // of audio handed over, from time 0 of the film
    long long packets = 0;       // of the stream read
    long long skippedPackets = 0; // that failed to decode and were left out
    bool outOfMemory = false;    // the reading failed for want of memory
};

// Samples of 16-bit mono audio in the order they play; samples is nullptr
// for count samples of silence (a gap in the stream), which are not made.
using AudioSink = std::function<void(const std::int16_t *samples, std::size_t count)>;
// The share of the film read so far (0 to 1).
using ReadProgress = std::function<void(double share)>;


// Decodes one audio stream of the file at path, resampled to mono at rate,
// and hands the samples to sink from time 0 of the film on (silence, by its
// length alone, where the stream starts late or leaves a gap). The stream is the one numbered
// requestedStream, or with -1 the one the file marks as default, else its
// first audio stream. Only that stream's packets are decoded; the other
// streams' are discarded unread where the container allows it, and video is
// never decoded. On failure returns false with the one line to report in
// *error: the file does not open, has no such audio stream, cannot be
// decoded, fails to read part way, or ends before the duration it states.
bool decodeAudio(const QString &path, int requestedStream, int rate, const AudioSink &sink,
                 const ReadProgress &progress, DecodedAudio *decoded, QString *error);

// A packet share above which a stream is not decodable rather than damaged
// in a few places, as a player would still play it.
inline constexpr double kMostSkippedShare = 0.05;
// A stream that stops this much before the film's stated duration is cut off.
inline constexpr double kTruncatedSeconds = 5.0;
