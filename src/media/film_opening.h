#pragma once

#include "media/audio_decoder.h"
#include "media/film_streams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>

#include <memory>

// A film opened for decodeAudio: the file, the audio stream chosen and its
// decoder, the stream's place on the film's time line, and the words of
// the failures. Each function that can fail returns an empty result after
// the one line in *error.
namespace film {

struct FormatClose
{
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct CodecFree
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketFree
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};

using FormatPointer = std::unique_ptr<AVFormatContext, FormatClose>;
using DecoderPointer = std::unique_ptr<AVCodecContext, CodecFree>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;

// "'path'", as the lines name files.
QString quoted(const QString &path);
// "Can't decode the audio of 'path'".
QString cannotDecode(const QString &path);
// FFmpeg's reason for a failed call; memory running out is also marked
// in *decoded, for the caller to say it as it says it elsewhere, and what
// FFmpeg refused to allocate for damaged data is said to be damage.
QString reason(int status, DecodedAudio *decoded);

bool isAudio(const AVStream *stream);
// The film's stream numbered index, as filmStreams() gives it.
FilmStream filmStream(const AVFormatContext *format, int index);
// Opens the file and reads enough of it to know its streams; FFmpeg's own
// log is silenced before its first call.
FormatPointer openFilm(const QString &path, DecodedAudio *decoded, QString *error);
// The number of the audio stream to decode (see decodeAudio), the others
// set to be discarded; -1 when there is none.
int selectStream(const QString &path, AVFormatContext *format, int requestedStream, QString *error);
// An opened decoder for the stream.
DecoderPointer openDecoder(const QString &path, const AVStream *stream, DecodedAudio *decoded, QString *error);

// The stream's place on the film's time line.
struct StreamClock
{
    double timeBase = 0;    // seconds a tick of the stream's timestamps
    double origin = 0;      // the film's time 0, in seconds of those timestamps
    double stated = 0;      // the duration the file states, 0 when unknown
    bool estimated = false; // stated only as an estimate from the bit rate
};
StreamClock streamClock(const AVFormatContext *format, const AVStream *stream);

} // namespace film
