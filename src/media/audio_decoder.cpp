#include "media/audio_decoder.h"

#include <QFile>
#include <QStringList>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A frame this far from where the samples so far end is placed by its time
// (a gap of silence), not after them: more than a resampler's jitter, less
// than a packet of any common codec.
constexpr double kGapSeconds = 0.02;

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
struct ResamplerFree
{
    void operator()(SwrContext *s) const { swr_free(&s); }
};

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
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

// Resamples decoded frames to mono 16-bit at the rate and hands them over
// at their place on the film's time line.
class Resampler
{
public:
    Resampler(int rate, const AudioSink &sink) : m_rate(rate), m_sink(sink) {}

    bool add(const AVFrame *frame, double seconds)
    {
        if (!m_resampler || frame->format != m_format || frame->sample_rate != m_inputRate
            || av_channel_layout_compare(&frame->ch_layout, &m_layout) != 0) {
            if (!open(frame))
                return false;
        }
        const int room = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
        if (room < 0)
            return false;
        m_buffer.resize(std::size_t(room));
        std::uint8_t *out = reinterpret_cast<std::uint8_t *>(m_buffer.data());
        const int made = swr_convert(m_resampler.get(), &out, room,
                                     const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
        if (made < 0)
            return false;
        place(seconds, std::size_t(made));
        return true;
    }

    long long samples() const { return m_handed; }

private:
    bool open(const AVFrame *frame)
    {
        SwrContext *resampler = nullptr;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        // A layout that names no channels is taken as the usual one of as
        // many channels.
        AVChannelLayout input = {};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&input, frame->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&input, &frame->ch_layout) < 0)
            return false;
        const bool made = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, m_rate, &input,
                                              AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr)
                                  >= 0
                          && swr_init(resampler) >= 0;
        av_channel_layout_uninit(&input);
        if (!made) {
            swr_free(&resampler);
            return false;
        }
        m_resampler.reset(resampler);
        m_format = frame->format;
        m_inputRate = frame->sample_rate;
        av_channel_layout_uninit(&m_layout);
        return av_channel_layout_copy(&m_layout, &frame->ch_layout) >= 0;
    }

    // Hands over count samples of the buffer, which start at the given time
    // when that is known (not NaN) and far from where the last ones ended.
    void place(double seconds, std::size_t count)
    {
        std::size_t skip = 0;
        if (std::isfinite(seconds)) {
            const long long at = std::llround(seconds * m_rate);
            if (at > m_handed + std::llround(kGapSeconds * m_rate)) {
                const std::vector<std::int16_t> silence(std::size_t(at - m_handed), 0);
                m_sink(silence.data(), silence.size());
                m_handed = at;
            } else if (m_handed == 0 && at < 0) {
                skip = std::min(count, std::size_t(-at)); // before the film's start
            }
        }
        if (count > skip)
            m_sink(m_buffer.data() + skip, count - skip);
        m_handed += (long long)(count - skip);
    }

    int m_rate;
    const AudioSink &m_sink;
    std::unique_ptr<SwrContext, ResamplerFree> m_resampler;
    int m_format = -1;
    int m_inputRate = 0;
    AVChannelLayout m_layout = {};
    std::vector<std::int16_t> m_buffer;
    long long m_handed = 0;

public:
    ~Resampler() { av_channel_layout_uninit(&m_layout); }
};

bool isAudio(const AVStream *stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

// Whether the header left an audio stream's parameters unknown, so that the
// first packets must be probed.
bool needsProbing(const AVFormatContext *format)
{
    if (format->nb_streams == 0 || (format->ctx_flags & AVFMTCTX_NOHEADER))
        return true;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters *p = format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO
            && (p->codec_id == AV_CODEC_ID_NONE || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0))
            return true;
    }
    return false;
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

} // namespace

bool decodeAudio(const QString &path, int requestedStream, int rate, const AudioSink &sink,
                 const ReadProgress &progress, DecodedAudio *decoded, QString *error)
{
    av_log_set_level(AV_LOG_QUIET); // failures are reported in one line of ours
    AVFormatContext *opened = nullptr;
    int status = avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr);
    std::unique_ptr<AVFormatContext, FormatClose> format(opened);
    if (status < 0) {
        *error = QLatin1StringView("Can't open ") + quoted(path) + QLatin1StringView(" as a film: ")
                 + errorText(status);
        return false;
    }
    if (needsProbing(format.get()) && (status = avformat_find_stream_info(format.get(), nullptr)) < 0) {
        *error = QLatin1StringView("Can't read the streams of ") + quoted(path) + QLatin1StringView(": ")
                 + errorText(status);
        return false;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
        decoded->audioStreams += isAudio(format->streams[i]);
    const int index = chooseStream(format.get(), requestedStream);
    if (index < 0) {
        if (decoded->audioStreams == 0)
            *error = QLatin1StringView("No audio stream in ") + quoted(path) + u'!';
        else
            *error = QStringLiteral("No audio stream %1 in '%2' (its audio streams: %3)")
                             .arg(QString::number(requestedStream), path, audioStreamList(format.get()));
        return false;
    }
    AVStream *stream = format->streams[index];
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != index)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    decoded->streamIndex = index;
    decoded->codec = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
    if (const AVDictionaryEntry *language = av_dict_get(stream->metadata, "language", nullptr, 0))
        decoded->language = QString::fromUtf8(language->value);

    const QString cannotDecode = QLatin1StringView("Can't decode the audio of ") + quoted(path);
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, CodecFree> context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
        *error = cannotDecode + QLatin1StringView(": no decoder for ") + decoded->codec;
        return false;
    }
    context->pkt_timebase = stream->time_base;
    // Decoders that can mix down before their inverse transforms (AC-3,
    // E-AC-3) do one channel's work instead of six.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "downmix", "mono", 0);
    status = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    if (status < 0) {
        *error = cannotDecode + QLatin1StringView(": ") + errorText(status);
        return false;
    }

    const double timeBase = av_q2d(stream->time_base);
    // Time 0 of the film is where its first stream starts, as players count.
    const double origin = format->start_time != AV_NOPTS_VALUE ? double(format->start_time) / AV_TIME_BASE : 0;
    double stated = 0;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        stated = double(stream->duration) * timeBase;
    else if (format->duration > 0)
        stated = double(format->duration) / AV_TIME_BASE;

    Resampler resampler(rate, sink);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame) {
        *error = cannotDecode + QLatin1StringView(": out of memory");
        return false;
    }
    double readTo = 0;
    bool resampled = true;
    const auto drain = [&]() {
        int got;
        while ((got = avcodec_receive_frame(context.get(), frame.get())) >= 0) {
            const double seconds = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                           ? double(frame->best_effort_timestamp) * timeBase - origin
                                           : NAN;
            resampled = resampled && resampler.add(frame.get(), seconds);
            av_frame_unref(frame.get());
        }
        return got == AVERROR(EAGAIN) || got == AVERROR_EOF;
    };
    for (;;) {
        status = av_read_frame(format.get(), packet.get());
        if (status == AVERROR(EAGAIN))
            continue;
        if (status < 0) {
            if (status == AVERROR_EOF && format->pb && format->pb->error < 0)
                status = format->pb->error;
            if (status == AVERROR_EOF)
                break;
            *error = QLatin1StringView("Can't read ") + quoted(path) + QLatin1StringView(" past ") + clock(readTo)
                     + QLatin1StringView(": ") + errorText(status);
            return false;
        }
        if (packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        ++decoded->packets;
        if (packet->pts != AV_NOPTS_VALUE)
            readTo = std::max(readTo, double(packet->pts) * timeBase - origin);
        if (progress && stated > 0)
            progress(std::min(1.0, readTo / stated));
        const int sent = avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        if ((sent < 0 && sent != AVERROR(EAGAIN)) || !drain())
            ++decoded->skippedPackets;
        if (!resampled) {
            *error = cannotDecode + QLatin1StringView(": the samples cannot be converted");
            return false;
        }
    }
    avcodec_send_packet(context.get(), nullptr);
    drain();
    decoded->seconds = double(resampler.samples()) / rate;
    if (decoded->packets == 0 || resampler.samples() == 0
        || double(decoded->skippedPackets) > kMostSkippedShare * double(decoded->packets)) {
        *error = cannotDecode + QStringLiteral(": %1 of its %2 packets do not decode")
                                        .arg(decoded->skippedPackets)
                                        .arg(decoded->packets);
        return false;
    }
    if (stated > 0 && decoded->seconds < stated - kTruncatedSeconds) {
        *error = QLatin1StringView("Can't read ") + quoted(path) + QLatin1StringView(" past ")
                 + clock(decoded->seconds) + QLatin1StringView(" of its ") + clock(stated)
                 + QLatin1StringView(": the file is cut short");
        return false;
    }
    return true;
}
