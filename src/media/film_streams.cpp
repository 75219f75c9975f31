/*
 * Lists a film's streams by kind, codec, language and frame rate, and reads the packet times of
 * one text subtitle stream as cues. Both open the file as openFilm() does, and each call opens it
 * anew. Its out-of-memory mark is kept in a local DecodedAudio and then dropped.
 */
#include "media/film_streams.h"

#include "media/film_opening.h"

#include <algorithm>
#include <cmath>

namespace {

// Bitmap subtitles are tested first, so a codec flagged both bitmap and text counts as pictures; a
// codec with no descriptor is Other.
StreamKind kindOf(const AVCodecParameters *codec)
{
    switch (codec->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        return StreamKind::Audio;
    case AVMEDIA_TYPE_SUBTITLE: {
        const AVCodecDescriptor *descriptor = avcodec_descriptor_get(codec->codec_id);
        if (descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB))
            return StreamKind::PictureSubtitles;
        return descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) ? StreamKind::TextSubtitles
                                                                         : StreamKind::Other;
    }
    default:
        return StreamKind::Other;
    }
}

// Whether a subtitle packet shows text: an empty one (mov_text's samples of
// length 0 fill the gaps between cues) only clears.
bool holdsText(const AVStream *stream, const AVPacket *packet)
{
    if (packet->size <= 0)
        return false;
    // A mov_text sample begins with two bytes giving its text's length, so a sample shorter than
    // two bytes, or with both bytes zero, has no text.
    if (stream->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT)
        return packet->size >= 2 && (packet->data[0] != 0 || packet->data[1] != 0);
    return true;
}

} // namespace

// index is not checked against nb_streams; callers pass a number below it.
FilmStream film::filmStream(const AVFormatContext *format, int index)
{
    const AVStream *stream = format->streams[index];
    FilmStream found;
    found.index = index;
    found.kind = kindOf(stream->codecpar);
    found.codec = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
    if (const AVDictionaryEntry *language = av_dict_get(stream->metadata, "language", nullptr, 0))
        found.language = QString::fromUtf8(language->value);
    // A cover picture is no film's video.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        // The average rate is preferred and the raw rate taken when it is unset; a rate with a
        // part of 0 or less gives 0, while 24000/1001 gives about 23.976.
        const AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0
                ? stream->avg_frame_rate
                : stream->r_frame_rate;
        found.framesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    }
    return found;
}

bool filmStreams(const QString &path, std::vector<FilmStream> *streams, QString *error)
{
    DecodedAudio decoded;
    const film::FormatPointer format = film::openFilm(path, &decoded, error);
    if (!format)
        return false;
    // Cleared only once the file opens, so a failure leaves *streams as it was.
    streams->clear();
    for (unsigned i = 0; i < format->nb_streams; ++i)
        streams->push_back(film::filmStream(format.get(), int(i)));
    return true;
}

double firstVideoFrameRate(const std::vector<FilmStream> &streams)
{
    for (const FilmStream &stream : streams) {
        // Streams other than video carry 0, so this is the first video stream that states a rate.
        if (stream.framesPerSecond > 0)
            return stream.framesPerSecond;
    }
    return 0;
}

bool readSubtitleCues(const QString &path, int index, std::vector<CueSpan> *cues, QString *error)
{
    DecodedAudio decoded;
    const film::FormatPointer format = film::openFilm(path, &decoded, error);
    if (!format)
        return false;
    // Discarded streams are skipped by the demuxer, but their packets can still arrive; the
    // stream_index test below keeps only the chosen one.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream *stream = format->streams[index];
    const film::StreamClock clock = film::streamClock(format.get(), stream);
    const film::PacketPointer packet(av_packet_alloc());
    if (!packet) {
        *error = QLatin1StringView("Can't read ") + film::quoted(path) + QLatin1StringView(": ")
                 + film::reason(AVERROR(ENOMEM), &decoded);
        return false;
    }
    cues->clear();
    for (;;) {
        const int status = av_read_frame(format.get(), packet.get());
        // EAGAIN is no end or failure; the read is simply tried again.
        if (status == AVERROR(EAGAIN))
            continue;
        if (status == AVERROR_EOF)
            break;
        if (status < 0) {
            *error = QLatin1StringView("Can't read ") + film::quoted(path) + QLatin1StringView(": ")
                     + film::reason(status, &decoded);
            return false;
        }
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE && holdsText(stream, packet.get())) {
            // With a time base of 1/1000, pts 12500 and an origin of 1.0 s, the cue starts at 11.5
            // s; a duration of 2000 ends it at 13.5 s.
            const double start = double(packet->pts) * clock.timeBase - clock.origin;
            // With no duration the cue ends where it starts and is marked open, for
            // closeOpenCues() to close.
            const double length = packet->duration > 0 ? double(packet->duration) * clock.timeBase : std::nan("");
            cues->push_back({start, std::isnan(length) ? start : start + length, !std::isnan(length)});
        }
        // Each packet is released before the next read reuses it.
        av_packet_unref(packet.get());
    }
    // Packets come in file order, not always by time; the stable sort keeps file order among equal
    // starts before closeOpenCues() runs.
    std::stable_sort(cues->begin(), cues->end(), [](const CueSpan &a, const CueSpan &b) { return a.start < b.start; });
    closeOpenCues(cues);
    return true;
}
