#include "media/audio_decoder.h"

#include "media/audio_resampler.h"
#include "media/film_opening.h"
#include "timing/timestamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Laid out as FFmpeg's own decoding examples are: the file is opened and
// its stream chosen, a decoder opened for it (film_opening.cpp), the
// packets read and decoded in one loop, and what came out checked at the end.

using namespace film;

namespace {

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

// The next packet of the file: 0, AVERROR_EOF at its end, or the error
// that stopped the reading (an I/O error at the end is one).
int readPacket(AVFormatContext *format, AVPacket *packet)
{
    int status = av_read_frame(format, packet);
    while (status == AVERROR(EAGAIN))
        status = av_read_frame(format, packet);
    if (status == AVERROR_EOF && format->pb && format->pb->error < 0)
        return format->pb->error;
    return status;
}

// Reads the file to its end, decoding the packets of stream index and
// counting them in *decoded; false after *error when the file cannot be
// read on or the samples cannot be converted.
bool decodePackets(const QString &path, AVFormatContext *format, int index, FrameDecoder &decoder,
                   const StreamClock &timing, const ReadProgress &progress, DecodedAudio *decoded, QString *error)
{
    PacketPointer packet(av_packet_alloc());
    if (!packet || !decoder.isReady()) {
        *error = cannotDecode(path) + QLatin1StringView(": ") + reason(AVERROR(ENOMEM), decoded);
        return false;
    }
    double readTo = 0;
    for (;;) {
        const int status = readPacket(format, packet.get());
        if (status == AVERROR_EOF)
            break;
        if (status < 0) {
            *error = QLatin1StringView("Can't read ") + quoted(path) + QLatin1StringView(" past ") + clockLabel(readTo)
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
    PacketPointer packet(av_packet_alloc());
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
                 + clockLabel(decoded.seconds) + QLatin1StringView(" of its ") + clockLabel(stated)
                 + QLatin1StringView(": the file is cut short");
        return false;
    }
    return true;
}

} // namespace

bool decodeAudio(const QString &path, int requestedStream, int rate, const AudioSink &sink,
                 const ReadProgress &progress, DecodedAudio *decoded, QString *error)
{
    const FormatPointer format = openFilm(path, decoded, error);
    if (!format)
        return false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        decoded->audioStreams += isAudio(format->streams[i]);
    const int index = selectStream(path, format.get(), requestedStream, error);
    if (index < 0)
        return false;
    const AVStream *stream = format->streams[index];
    decoded->stream = filmStream(format.get(), index);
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
