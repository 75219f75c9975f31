#include "reference/film_reference.h"
#include "reference/reference.h"

#include "helpers/console.h"
#include "helpers/file_name.h"
#include "helpers/memory_report.h"
#include "media/film_speech.h"

#include <QElapsedTimer>

#include <cstdio>
#include <new>
#include <unistd.h>

namespace {

// How often the progress line is redrawn on a terminal.
constexpr qint64 kProgressEveryMs = 200;
// How often a line is written for a log (--progress): often enough to show
// a two-hour film's minute of decoding moving, seldom enough to keep the
// log short.
constexpr qint64 kProgressLineEveryMs = 5000;

// The film's decoding as it goes: on a terminal's standard error a line
// redrawn in place; with --progress a line every few seconds, each its
// own, and one at the end.
class ProgressLine
{
public:
    ProgressLine()
        : m_lines(progressLines()),
          m_shown(m_lines || (isatty(STDERR_FILENO) == 1 && !isQuiet())),
          m_every(m_lines ? kProgressLineEveryMs : kProgressEveryMs),
          m_last(-m_every)
    {
        m_clock.start();
    }
    ~ProgressLine() { clear(); }

    void show(double share)
    {
        if (!m_shown || m_clock.elapsed() - m_last < m_every)
            return;
        m_last = m_clock.elapsed();
        if (m_lines) {
            reportLine(lineText(share));
            return;
        }
        std::fprintf(stderr, "\rReading the audio: %3d%% (%.1f s)", int(100 * share), double(m_last) / 1000);
        std::fflush(stderr);
        m_drawn = true;
    }

    // The end of a whole decoding: its last line, for a log.
    void finish()
    {
        if (m_lines)
            reportLine(lineText(1));
    }

    void clear()
    {
        if (m_drawn) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
        m_drawn = false;
    }

private:
    QString lineText(double share) const
    {
        return QStringLiteral("Reading the audio: %1% (%2 s)")
                .arg(int(100 * share))
                .arg(QString::number(double(m_clock.elapsed()) / 1000, 'f', 1));
    }

    bool m_lines;
    bool m_shown;
    qint64 m_every;
    bool m_drawn = false;
    QElapsedTimer m_clock;
    qint64 m_last;
};

// Hears the film's speech and reports it, as readFilmSpeech() does but
// for memory running out in the C++ code, which it throws.
bool readFilm(const QString &path, int audioStream, std::vector<CueSpan> *spans, FilmStream *read)
{
    ProgressLine progress;
    FilmSpeech heard;
    QString error;
    const bool ok = hearFilmSpeech(path, audioStream, [&](double share) { progress.show(share); }, &heard, &error);
    progress.clear();
    if (ok)
        progress.finish();
    if (!ok) {
        if (heard.decoded.outOfMemory)
            reportOutOfMemory();
        else
            reportLine(error);
        return false;
    }
    const DecodedAudio &decoded = heard.decoded;
    *spans = std::move(heard.spans);
    *read = decoded.stream;
    reportProgress(QStringLiteral("Audio: %1 of %2 audio stream%3")
                           .arg(describedStream(decoded.stream))
                           .arg(decoded.audioStreams)
                           .arg(decoded.audioStreams == 1 ? QString() : QStringLiteral("s")));
    if (decoded.skippedPackets > 0)
        reportLine(QStringLiteral("Skipped %1 of %2 audio packets that do not decode")
                           .arg(decoded.skippedPackets)
                           .arg(decoded.packets));
    reportProgress(QStringLiteral("Speech: %1% of %2 s of audio, in %3 stretches")
                           .arg(QString::number(100 * heard.speechShare, 'f', 1), QString::number(decoded.seconds, 'f', 1))
                           .arg(spans->size()));
    return true;
}

} // namespace

bool readFilmSpeech(const QString &path, int audioStream, std::vector<CueSpan> *spans, FilmStream *read)
{
    const FilmMemoryReport outOfMemory(shownBytes(path));
    try {
        return readFilm(path, audioStream, spans, read);
    } catch (const std::bad_alloc &) {
        // What the reading held is released by now.
        reportOutOfMemory();
        return false;
    }
}
