#include "media/film_opening.h"

#include "helpers/file_name.h"
#include "media/audio_resampler.h"

#include <QStringList>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace film {

namespace {

// FFmpeg refuses what damaged data asks for (a table of 8 GB for a
// film's index, past its own limit for one block) as it refuses what
// memory cannot give: while this much can still be had, it was the data,
// since no block FFmpeg needs to read a film's audio comes near it.
constexpr std::size_t kMemoryStillThere = std::size_t(256) << 20;

// FFmpeg's line when an MP4's index is missing: what a download cut off
// before its end, where the index is written, gives.
constexpr char kNoIndexLine[] = "moov atom not found";

// Whether FFmpeg said kNoIndexLine since this thread last opened a film.
thread_local bool t_noIndex = false;

// FFmpeg's own lines never reach the terminal (a probe's doubts, estimated
// durations, its advice on options): the one line of ours says what
// matters of them.
void takeLogLine(void *, int level, const char *format, va_list)
{
    if (level <= AV_LOG_ERROR && format && std::strncmp(format, kNoIndexLine, sizeof kNoIndexLine - 1) == 0)
        t_noIndex = true;
}

// Before FFmpeg's first call: it logs from its first probe on.
void silenceFfmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(takeLogLine); });
}

bool memoryStillThere()
{
    void *probe = std::malloc(kMemoryStillThere);
    std::free(probe);
    return probe != nullptr;
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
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

QString reason(int status, DecodedAudio *decoded)
{
    if (status == AVERROR(ENOMEM)) {
        if (memoryStillThere())
            return QStringLiteral("the file is damaged (it asks for more memory than a film needs)");
        decoded->outOfMemory = true;
    }
    return errorText(status);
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

FormatPointer openFilm(const QString &path, DecodedAudio *decoded, QString *error)
{
    // A fifo or a device would block or never end (a folder FFmpeg refuses
    // with its own reason).
    struct stat file = {};
    if (::stat(encodedName(path).constData(), &file) == 0 && !S_ISREG(file.st_mode) && !S_ISDIR(file.st_mode)) {
        *error = QLatin1StringView("Can't open ") + quoted(path) + QLatin1StringView(" as a film: Not a regular file");
        return nullptr;
    }
    // The path names a file, never another of FFmpeg's protocols (a name
    // such as "pipe:0.mkv" would read standard input), and the file's own
    // references to others open files only.
    const QByteArray address = "file:" + encodedName(path);
    silenceFfmpeg();
    t_noIndex = false;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *opened = nullptr;
    int status = avformat_open_input(&opened, address.constData(), nullptr, &options);
    av_dict_free(&options);
    FormatPointer format(opened);
    if (status < 0) {
        *error = QLatin1StringView("Can't open ") + quoted(path) + QLatin1StringView(" as a film: ")
                 + (t_noIndex ? QStringLiteral("the file is cut short or damaged (its index, the MP4 moov atom, is "
                                               "missing)")
                              : reason(status, decoded));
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
    // E-AC-3) do one channel's work instead of six; not where the dialogue
    // has a channel of its own, which the resampler keeps alone.
    AVDictionary *options = nullptr;
    if (!hasDialogueChannel(stream->codecpar->ch_layout))
        av_dict_set(&options, "downmix", "mono", 0);
    const int status = avcodec_open2(decoder.get(), codec, &options);
    av_dict_free(&options);
    if (status < 0) {
        *error = cannotDecode(path) + QLatin1StringView(": ") + reason(status, decoded);
        return nullptr;
    }
    return decoder;
}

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

} // namespace film
