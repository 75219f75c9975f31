#include "media/audio_decoder.h"

#include "media/audio_resampler.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

// Laid out as FFmpeg's own decoding examples are: the file is opened and
// its stream chosen, a decoder opened for it, the packets read and decoded
// in one loop, and what came out checked at the end.

namespace {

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

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg's reason for a failed call; memory running out is also marked
// in *decoded, for the caller to say it as it says it elsewhere.
QString reason(int status, DecodedAudio *decoded)
{
    if (status == AVERROR(ENOMEM))
        decoded->outOfMemory = true;
    return errorText(status);
}

QString clock(double seconds)
{
    const long long s = std::llround(std::max(0.0, seconds));
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

QString quoted(const QString &path)
{
    return u'\'' + path + u'\'';
}

QString cannotDecode(const QString &path)
{
    return QLatin1StringView("Can't decode the audio of ") + quoted(path);
}

bool isAudio(const AVStream *stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

int chooseStream(const AVFormatContext *format, int requested)
{
    if (requested >= 0)
        return requested < int(format->nb_streams) && isAudio(format->streams[requested]) ? requested : -1;
    int first = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (!isAudio(format->streams[i]))
            continue;
        if (format->streams[i]->disposition & AV_DISPOSITION_DEFAULT)
            return int(i);
        if (first < 0)
            first = int(i);
    }
    return first;
}

QString audioStreamList(const AVFormatContext *format)
{
    QStringList numbers;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (isAudio(format->streams[i]))
            numbers.append(QString::number(i));
    }
    return numbers.join(QLatin1StringView(", "));
}

// Opens the file and reads enough of it to know its streams; an empty
// pointer after *error otherwise.
FormatPointer openFilm(const QString &path, DecodedAudio *decoded, QString *error)
{
    // A fifo or a device would block or never end; a folder FFmpeg names.
    const QFileInfo file(path);
    if (file.exists() && !file.isFile() && !file.isDir()) {
        *error = QLatin1StringView("Can't open ") + quoted(path) + QLatin1StringView(" as a film: Not a regular file");
        return nullptr;
    }
    // The path names a file, never another of FFmpeg's protocols (a name
    // such as "pipe:0.mkv" would read standard input), and the file's own
    // references to others open files only.
    const QByteArray address = "file:" + QFile::encodeName(path);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *opened = nullptr;
    int status = avformat_open_input(&opened, address.constData(), nullptr, &options);
    av_dict_free(&options);
    FormatPointer format(opened);
    if (status < 0) {
        *error = QLatin1StringView("Can't open ") + quoted(path) + QLatin1StringView(" as a film: ")
                 + reason(status, decoded);
        return nullptr;
    }
    // Probed in every container, even where the header tells all the
    // decoder needs: the film's start time (time 0, as players count it)
    // is known only from the first packets of its streams.
    if ((status = avformat_find_stream_info(format.get(), nullptr)) < 0) {
        *error = QLatin1StringView("Can't read the streams of ") + quoted(path) + QLatin1StringView(": ")
                 + reason(status, decoded);
        return nullptr;
    }
    return format;
}

// The number of the audio stream to decode (see decodeAudio), the others
// set to be discarded; -1 after *error when there is none.
int selectStream(const QString &path, AVFormatContext *format, int requestedStream, QString *error)
{
    const int index = chooseStream(format, requestedStream);
    if (index < 0) {
        if (chooseStream(format, -1) < 0)
            *error = QLatin1StringView("No audio stream in ") + quoted(path) + u'!';
        else
            *error = QStringLiteral("No audio stream %1 in '%2' (its audio streams: %3)")
                             .arg(QString::number(requestedStream), path, audioStreamList(format));
        return -1;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != index)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    return index;
}

// An opened decoder for the stream; an empty pointer after *error when
// there is none.
DecoderPointer openDecoder(const QString &path, const AVStream *stream, DecodedAudio *decoded, QString *error)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        *error = cannotDecode(path) + QLatin1StringView(": no decoder for ")
                 + QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
        return nullptr;
    }
    DecoderPointer decoder(avcodec_alloc_context3(codec));
    const int copied = decoder ? avcodec_parameters_to_context(decoder.get(), stream->codecpar) : AVERROR(ENOMEM);
    if (copied < 0) {
        *error = cannotDecode(path) + QLatin1StringView(": ") + reason(copied, decoded);
        return nullptr;
    }
    decoder->pkt_timebase = stream->time_base;
    // Decoders that can mix down before their inverse transforms (AC-3,
    // E-AC-3) do one channel's work instead of six.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "downmix", "mono", 0);
    const int status = avcodec_open2(decoder.get(), codec, &options);
    av_dict_free(&options);
    if (status < 0) {
        *error = cannotDecode(path) + QLatin1StringView(": ") + reason(status, decoded);
        return nullptr;
    }
    return decoder;
}

// The stream's place on the film's time line.
struct StreamClock
{
    double timeBase = 0; // seconds a tick of the stream's timestamps
    double origin = 0;   // the film's time 0, in seconds of those timestamps
    double stated = 0;   // the duration the file states, 0 when unknown
    bool estimated = false; // stated only as an estimate from the bit rate
};

StreamClock streamClock(const AVFormatContext *format, const AVStream *stream)
{
    StreamClock timing;
    timing.timeBase = av_q2d(stream->time_base);
    // Time 0 of the film is where its first stream starts, as players count.
    if (format->start_time != AV_NOPTS_VALUE)
        timing.origin = double(format->start_time) / AV_TIME_BASE;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        timing.stated = double(stream->duration) * timing.timeBase;
    else if (format->duration > 0)
        timing.stated = double(format->duration) / AV_TIME_BASE;
    // FFmpeg's own Matroska muxer states a film's last timestamp as its
    // duration: with a late start, the duration is taken as the shorter.
    if (timing.origin > 0 && timing.stated > timing.origin)
        timing.stated -= timing.origin;
    // Raw ADTS AAC, an MP3 without a Xing header: FFmpeg guesses.
    timing.estimated = format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    return timing;
}

// A decoder and the resampler its frames go to.
class FrameDecoder
{
public:
    FrameDecoder(AVCodecContext *decoder, const StreamClock &timing, AudioResampler *resampler)
        : m_decoder(decoder), m_timing(timing), m_resampler(resampler), m_frame(av_frame_alloc())
    {
    }

    bool isReady() const { return m_frame != nullptr; }
    // Sends a packet (nullptr at the end of the stream) and resamples the
    // frames it gives; FFmpeg's error when the packet does not decode, else 0.
    int decode(const AVPacket *packet)
    {
        int sent = avcodec_send_packet(m_decoder, packet);
        // A decoder with frames still to give takes the packet once they
        // are taken.
        if (sent == AVERROR(EAGAIN)) {
            if (const int drained = drain(); drained < 0)
                return drained;
            sent = avcodec_send_packet(m_decoder, packet);
        }
        if (sent < 0)
            return sent;
        return drain();
    }
    // False once samples could not be converted.
    bool resampled() const { return m_resampled; }
    // Hands over the samples the resampler still holds; false when it cannot.
    bool flush() { return m_resampler->flush(); }

private:
    int drain()
    {
        int got;
        while ((got = avcodec_receive_frame(m_decoder, m_frame.get())) >= 0) {
            const double seconds = m_frame->best_effort_timestamp != AV_NOPTS_VALUE
                                           ? double(m_frame->best_effort_timestamp) * m_timing.timeBase - m_timing.origin
                                           : NAN;
            m_resampled = m_resampled && m_resampler->add(m_frame.get(), seconds);
            av_frame_unref(m_frame.get());
        }
        return got == AVERROR(EAGAIN) || got == AVERROR_EOF ? 0 : got;
    }

    AVCodecContext *m_decoder;
    StreamClock m_timing;
    AudioResampler *m_resampler;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    bool m_resampled = true;
};

// Reads the file to its end, decoding the packets of stream index and
// counting them in *decoded; false after *error when the file cannot be
// read on or the samples cannot be converted.
bool decodePackets(const QString &path, AVFormatContext *format, int index, FrameDecoder &decoder,
                   const StreamClock &timing, const ReadProgress &progress, DecodedAudio *decoded, QString *error)
{
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet || !decoder.isReady()) {
        *error = cannotDecode(path) + QLatin1StringView(": ") + reason(AVERROR(ENOMEM), decoded);
        return false;
    }
    double readTo = 0;
    for (;;) {
        int status = av_read_frame(format, packet.get());
        if (status == AVERROR(EAGAIN))
            continue;
        if (status < 0) {
            if (status == AVERROR_EOF && format->pb && format->pb->error < 0)
                status = format->pb->error;
            if (status == AVERROR_EOF)
                break;
            *error = QLatin1StringView("Can't read ") + quoted(path) + QLatin1StringView(" past ") + clock(readTo)
                     + QLatin1StringView(": ") + reason(status, decoded);
            return false;
        }
        if (packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        ++decoded->packets;
        if (packet->pts != AV_NOPTS_VALUE)
            readTo = std::max(readTo, double(packet->pts) * timing.timeBase - timing.origin);
        if (progress && timing.stated > 0)
            progress(std::min(1.0, readTo / timing.stated));
        const int decodes = decoder.decode(packet.get());
        av_packet_unref(packet.get());
        if (decodes == AVERROR(ENOMEM)) {
            *error = cannotDecode(path) + QLatin1StringView(": ") + reason(decodes, decoded);
            return false;
        }
        if (decodes < 0)
            ++decoded->skippedPackets;
        if (!decoder.resampled()) {
            *error = cannotDecode(path) + QLatin1StringView(": the samples cannot be converted");
            return false;
        }
    }
    decoder.decode(nullptr);
    if (!decoder.flush()) {
        *error = cannotDecode(path) + QLatin1StringView(": the samples cannot be converted");
        return false;
    }
    return true;
}

// Where the file's data ends, in seconds of the film: the end of the last
// packet of any stream, read from near the given second of the film to the
// end of the file (from its start where it cannot seek); 0 when it does not
// open again.
double dataEnd(const QString &path, double origin, double from)
{
    DecodedAudio unused;
    QString error;
    FormatPointer format = openFilm(path, &unused, &error);
    const std::int64_t target = std::llround((origin + from) * AV_TIME_BASE);
    if (format && avformat_seek_file(format.get(), -1, INT64_MIN, target, target, 0) < 0)
        format = openFilm(path, &unused, &error);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    double end = 0;
    while (format && packet && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->pts != AV_NOPTS_VALUE) {
            const double timeBase = av_q2d(format->streams[packet->stream_index]->time_base);
            end = std::max(end, double(packet->pts + std::max<std::int64_t>(packet->duration, 0)) * timeBase - origin);
        }
        av_packet_unref(packet.get());
    }
    return end;
}

// Whether what was decoded serves: most packets decoded, some audio, and
// the file's data runs to near its stated end; false after *error
// otherwise. A file whose data stops early (a download cut off) ends early
// in every stream; a whole one may hold video or a subtitle that runs on
// past the audio, or state only an estimate.
bool checkDecoded(const QString &path, const DecodedAudio &decoded, const StreamClock &timing, QString *error)
{
    if (double(decoded.skippedPackets) > kMostSkippedShare * double(decoded.packets)) {
        *error = cannotDecode(path) + QStringLiteral(": %1 of its %2 packets do not decode")
                                              .arg(decoded.skippedPackets)
                                              .arg(decoded.packets);
        return false;
    }
    // No packets, or none that gives a sample.
    if (decoded.seconds == 0) {
        *error = cannotDecode(path) + QLatin1StringView(": the stream holds no audio");
        return false;
    }
    const double stated = timing.estimated ? 0 : timing.stated;
    if (stated > 0 && decoded.seconds < stated - kTruncatedSeconds
        && dataEnd(path, timing.origin, decoded.seconds - kTruncatedSeconds) < stated - kTruncatedSeconds) {
        *error = QLatin1StringView("Can't read ") + quoted(path) + QLatin1StringView(" past ")
                 + clock(decoded.seconds) + QLatin1StringView(" of its ") + clock(stated)
                 + QLatin1StringView(": the file is cut short");
        return false;
    }
    return true;
}

} // namespace

bool decodeAudio(const QString &path, int requestedStream, int rate, const AudioSink &sink,
                 const ReadProgress &progress, DecodedAudio *decoded, QString *error)
{
    av_log_set_level(AV_LOG_QUIET); // failures are reported in one line of ours
    const FormatPointer format = openFilm(path, decoded, error);
    if (!format)
        return false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        decoded->audioStreams += isAudio(format->streams[i]);
    const int index = selectStream(path, format.get(), requestedStream, error);
    if (index < 0)
        return false;
    const AVStream *stream = format->streams[index];
    decoded->streamIndex = index;
    decoded->codec = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
    if (const AVDictionaryEntry *language = av_dict_get(stream->metadata, "language", nullptr, 0))
        decoded->language = QString::fromUtf8(language->value);
    const DecoderPointer context = openDecoder(path, stream, decoded, error);
    if (!context)
        return false;

    const StreamClock timing = streamClock(format.get(), stream);
    AudioResampler resampler(rate, sink);
    FrameDecoder decoder(context.get(), timing, &resampler);
    if (!decodePackets(path, format.get(), index, decoder, timing, progress, decoded, error))
        return false;
    decoded->seconds = double(resampler.samples()) / rate;
    return checkDecoded(path, *decoded, timing, error);
}
