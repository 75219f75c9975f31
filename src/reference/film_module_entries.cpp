#include "reference/film_module_entries.h"

#include "reference/film_reference.h"
#include "helpers/console.h"
#include "media/film_streams.h"

#include <QStringList>

#include <algorithm>
#include <type_traits>

namespace {

// Of the film's other audio streams, the first this many are tried when
// the default one gives no clear match: the dialogue that one lacks is in
// one of the first few others (the original beside a dub, the dialogue
// beside music and effects), and each stream tried is another decoding
// of the film (a film of 100 streams took 68 s and named them all).
constexpr std::size_t kMostOtherAudioTried = 3;

// The film's text subtitle stream N as the reference.
bool loadSubtitleStream(const QString &path, const FilmStream &stream, ReferenceCues *reference)
{
    QString error;
    if (!readSubtitleCues(path, stream.index, &reference->spans, &error)) {
        reportLine(error);
        return false;
    }
    reportProgress(QStringLiteral("Subtitles: %1, %2 cues").arg(describedStream(stream)).arg(reference->spans.size()));
    return true;
}

// The numbers of the film's streams of a kind, "1, 2".
QString numbersOf(const std::vector<FilmStream> &streams, StreamKind kind)
{
    QStringList numbers;
    for (const FilmStream &stream : streams) {
        if (stream.kind == kind)
            numbers.append(QString::number(stream.index));
    }
    return numbers.join(QLatin1StringView(", "));
}

// The streams --stream can take, as the refusal of another names them.
QString streamChoices(const std::vector<FilmStream> &streams)
{
    QStringList parts;
    if (const QString audio = numbersOf(streams, StreamKind::Audio); !audio.isEmpty())
        parts.append(QLatin1StringView("its audio streams: ") + audio);
    if (const QString text = numbersOf(streams, StreamKind::TextSubtitles); !text.isEmpty())
        parts.append(QLatin1StringView("its text subtitle streams: ") + text);
    return parts.isEmpty() ? QStringLiteral("it has no audio or text subtitle stream")
                           : parts.join(QLatin1StringView("; "));
}

// Refuses a stream that is missing or neither audio nor text subtitles,
// and a film with nothing to sync to by default; true otherwise.
bool usableStream(const QString &path, const std::vector<FilmStream> &streams, int index)
{
    if (index < 0) {
        const auto has = [&](StreamKind kind) {
            return std::any_of(streams.begin(), streams.end(), [&](const FilmStream &s) { return s.kind == kind; });
        };
        if (has(StreamKind::Audio) || !has(StreamKind::TextSubtitles))
            return true; // no stream at all is the audio reader's to report
        reportLine(QStringLiteral("No audio stream in '%1': --stream %2 syncs to its text subtitles")
                           .arg(path, numbersOf(streams, StreamKind::TextSubtitles).section(u',', 0, 0)));
        return false;
    }
    const auto stream = std::find_if(streams.begin(), streams.end(), [&](const FilmStream &s) { return s.index == index; });
    if (stream == streams.end()) {
        reportLine(QStringLiteral("No stream %1 in '%2' (%3)").arg(index).arg(path, streamChoices(streams)));
        return false;
    }
    if (stream->kind == StreamKind::Audio || stream->kind == StreamKind::TextSubtitles)
        return true;
    if (stream->kind == StreamKind::PictureSubtitles)
        reportLine(QStringLiteral("Can't sync to stream %1 of '%2': its subtitles (%3) are pictures, with no text "
                                  "to time; give a text subtitle stream or an audio stream")
                           .arg(index)
                           .arg(path, stream->codec));
    else
        reportLine(QStringLiteral("Can't sync to stream %1 of '%2': it is no audio or text subtitle stream (%3)")
                           .arg(index)
                           .arg(path, stream->codec));
    return false;
}

// The line that names the film's text subtitle streams, which are exact
// where speech detection is not.
void mentionSubtitleStreams(const std::vector<FilmStream> &streams)
{
    QStringList text;
    int first = -1;
    for (const FilmStream &stream : streams) {
        if (stream.kind != StreamKind::TextSubtitles)
            continue;
        text.append(describedStream(stream));
        first = first < 0 ? stream.index : first;
    }
    if (first >= 0)
        reportProgress(QStringLiteral("Text subtitles in the film: %1; --stream %2 syncs to them instead")
                               .arg(text.join(QLatin1StringView(", ")))
                               .arg(first));
}

} // namespace

bool readFilmReference(const QString &path, int stream, bool audioOnly, ReferenceCues *reference)
{
    reference->speech = true;
    FilmStream read;
    std::vector<FilmStream> streams;
    QString error;
    if (audioOnly) {
        if (!readFilmSpeech(path, stream, &reference->spans, &read))
            return false;
        if (filmStreams(path, &streams, &error))
            reference->videoFramesPerSecond = firstVideoFrameRate(streams);
        return true;
    }
    if (!filmStreams(path, &streams, &error)) {
        reportLine(error);
        return false;
    }
    if (!usableStream(path, streams, stream))
        return false;
    reference->videoFramesPerSecond = firstVideoFrameRate(streams);
    const auto chosen = std::find_if(streams.begin(), streams.end(), [&](const FilmStream &s) { return s.index == stream; });
    if (chosen != streams.end() && chosen->kind == StreamKind::TextSubtitles) {
        reference->speech = false;
        return loadSubtitleStream(path, *chosen, reference);
    }
    if (!readFilmSpeech(path, stream, &reference->spans, &read))
        return false;
    if (stream < 0) {
        mentionSubtitleStreams(streams);
        for (const FilmStream &other : streams) {
            if (other.index == read.index)
                reference->stream = describedStream(other);
            else if (other.kind == StreamKind::Audio && reference->otherAudio.size() < kMostOtherAudioTried)
                reference->otherAudio.push_back(other);
            else if (other.kind == StreamKind::Audio)
                ++reference->untriedAudio;
        }
    }
    return true;
}

bool readOtherAudio(const QString &path, const FilmStream &stream, ReferenceCues *reference)
{
    reference->speech = true;
    FilmStream read;
    if (!readFilmSpeech(path, stream.index, &reference->spans, &read))
        return false;
    reference->stream = describedStream(stream);
    return true;
}

extern "C" bool tgsyncReadFilm(const QString &path, int stream, bool audioOnly, ReferenceCues *reference)
{
    static_assert(std::is_same_v<decltype(&tgsyncReadFilm), FilmReaderEntry>);
    return readFilmReference(path, stream, audioOnly, reference);
}

extern "C" bool tgsyncReadOtherAudio(const QString &path, const FilmStream &stream, ReferenceCues *reference)
{
    static_assert(std::is_same_v<decltype(&tgsyncReadOtherAudio), OtherAudioEntry>);
    return readOtherAudio(path, stream, reference);
}
