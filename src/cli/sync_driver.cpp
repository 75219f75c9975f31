#include "cli/sync_driver.h"

#include "cli/arguments.h"
#include "reference/film_reference.h"
#include "cli/input.h"
#include "cli/numbers.h"
#include "cli/process.h"
#include "formats/formats.h"
#include "helpers/console.h"
#include "helpers/file_descriptor.h"
#include "output/writer.h"
#include "retime_job/retime_job.h"
#include "sync/alignment.h"
#include "reference/cue_spans.h"
#include "timing/timestamp.h"
#include "sync/speech.h"

#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

namespace {

void printUsage()
{
    reportLine("tgsync --reference \"correctly timed subtitle file or film\" --input \"subtitle file to correct\" "
               "[--audio-stream N]");
}

void printHelp()
{
    std::cout << "tgsync --reference \"correctly timed subtitle file or film\" --input \"subtitle file to correct\"\n"
                 "       [--audio-stream N]\n"
                 "\n"
                 "Finds the speed and delay that map the input's cues onto the reference's (another\n"
                 "language, another release of the same film), writes the input retimed beside it as\n"
                 "NAME_adjusted.EXT, exactly as tgshift would, and prints the options found on\n"
                 "standard output, so that they can be given to tgshift for another track:\n"
                 "\n"
                 "  opts=$(tgsync --reference good.srt --input wrong.srt) && tgshift --input other.srt $opts\n"
                 "\n"
                 "The && runs tgshift only when tgsync succeeds: a refused run prints no options,\n"
                 "and tgshift without them would write an uncorrected copy.\n"
                 "\n"
                 "The files may be of any format tgshift reads. Where the delay changes part way (a\n"
                 "cut, an inserted scene, advertisement breaks), each part is written with its own\n"
                 "delay, nothing goes to standard output and the exit status is 3.\n"
                 "\n"
                 "The reference may also be the film itself, any file FFmpeg opens with an audio\n"
                 "stream: the cues are then aligned with the speech of the stream the film marks as\n"
                 "default (else its first audio stream), or of stream N of the file with\n"
                 "--audio-stream N.\n"
              << std::flush;
}

// A file of the command line, loaded: its path, format, text and cues.
struct LoadedFile
{
    QString path;
    const SubtitleFormat *format = nullptr;
    DecodedText loaded;
    CueTimes cues;
};

bool loadFile(const QStringList &arguments, const QString &option, const char *label, LoadedFile *file)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size()) {
        reportLine(QLatin1StringView("No '") + option + QLatin1StringView("' specified!"));
        printUsage();
        return false;
    }
    file->path = arguments.at(at + 1);
    if (!cleanCheckAndLoad(file->path, QLatin1StringView(label), &file->loaded))
        return false;
    file->format = formatForPath(file->path);
    if (!file->format) {
        reportLine(QLatin1StringView("unknown file type ") + file->path);
        return false;
    }
    file->cues = readCueSpans(*file->format, file->loaded.text, file->loaded.encoding);
    return true;
}

// A reference whose extension is none of the subtitle formats' is a film.
bool isFilmReference(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--reference"));
    return at >= 0 && at + 1 < arguments.size() && !formatWithExtension(fileExtension(arguments.at(at + 1)));
}

bool loadFilm(const QStringList &arguments, int audioStream, LoadedFile *file)
{
    file->path = arguments.at(arguments.indexOf(QStringLiteral("--reference")) + 1);
    cleanPath(file->path);
    return inputFileExists(file->path) && loadFilmReference(file->path, audioStream, &file->cues.spans);
}

// Takes "--audio-stream N" out of the arguments into *stream; false after
// the report when N is not a stream number.
bool takeAudioStream(QStringList &arguments, int *stream)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--audio-stream"));
    if (at < 0)
        return true;
    bool ok = false;
    const QString value = at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    *stream = value.toInt(&ok);
    if (!ok || *stream < 0) {
        reportLine(QLatin1StringView("Bad stream number '") + value + QLatin1StringView("' for --audio-stream!"));
        return false;
    }
    arguments.remove(at, 2);
    return true;
}

// A time of the input as h:mm:ss.mmm, for the messages.
QString clockText(double seconds)
{
    QString text;
    appendTimestamp(text, seconds, ClockLayout{1, 3, '.'});
    return text;
}

// The exit status of a run written in parts: one speed and delay on
// standard output could not describe it.
constexpr int kWrittenInParts = 3;

QString percent(double share)
{
    return QString::number(100 * share, 'f', 1) + u'%';
}

const std::initializer_list<const char *> kOptions = {"--reference", "--input", "--audio-stream"};

int run(int argc, const char *const *argv)
{
    QStringList arguments = commandArguments(argc, argv, kOptions);
    const bool streamGiven = arguments.contains(QStringLiteral("--audio-stream"));
    if (arguments.size() != (streamGiven ? 7 : 5)) {
        printUsage();
        std::cerr << "Wrong length: " << arguments.size() << std::endl;
        return -1;
    }
    // As in tgshift: a missing option is reported first (by loadFile), an
    // unknown one before any file is read.
    const auto given = [&](const char *option) {
        const qsizetype at = arguments.indexOf(QLatin1StringView(option));
        return at > 0 && at + 1 < arguments.size();
    };
    if (given("--reference") && given("--input") && !refuseUnknownOptions(arguments, kOptions))
        return -1;
    int audioStream = -1;
    if (!takeAudioStream(arguments, &audioStream))
        return -1;

    LoadedFile reference;
    LoadedFile input;
    const bool film = isFilmReference(arguments);
    if (streamGiven && !film) {
        reportLine("--audio-stream needs a film as the reference!");
        return -1;
    }
    // The input is loaded first for a film, so that a bad input is reported
    // before the film is decoded.
    if (film ? !loadFile(arguments, QStringLiteral("--input"), "Input: ", &input)
                       || !loadFilm(arguments, audioStream, &reference)
             : !loadFile(arguments, QStringLiteral("--reference"), "Reference: ", &reference)
                       || !loadFile(arguments, QStringLiteral("--input"), "Input: ", &input))
        return -1;
    reportLine(QStringLiteral("Cues: %1 in the reference, %2 in the input")
                       .arg(reference.cues.spans.size())
                       .arg(input.cues.spans.size()));

    Alignment alignment = alignCues(reference.cues.spans, input.cues.spans);
    const char *why = nullptr;
    if (!isConvincing(alignment, int(reference.cues.spans.size()), &why)) {
        QString reason = QLatin1StringView(why);
        if (!std::isnan(alignment.breakdownSeconds))
            reason += QStringLiteral(" at %1 in the input (from there on its cues belong at another delay)")
                              .arg(clockText(alignment.breakdownSeconds));
        reportLine(QStringLiteral("Can't sync '%1' to '%2': %3 (%4 of the input's cues start where a reference cue "
                                  "starts; chance would give %5)")
                           .arg(input.path, reference.path, reason, percent(alignment.matchedShare),
                                percent(alignment.chanceShare)));
        return -1;
    }
    // A film's parts are refined on the speech onsets.
    if (film)
        fitStartsToOnsets(reference.cues.spans, input.cues.spans, &alignment);
    QString beyond;
    if (alignment.comparedCues < alignment.inputCues)
        beyond = QStringLiteral(" (%1 more lie beyond the reference)").arg(alignment.inputCues - alignment.comparedCues);
    reportLine(QStringLiteral("Match: %1 of %2 cues start within %3 s of a reference cue%7 (%4; chance: %5); "
                              "%6 of their time overlaps the reference")
                       .arg(alignment.matchedCues)
                       .arg(alignment.comparedCues)
                       .arg(kMatchSeconds)
                       .arg(percent(alignment.matchedShare), percent(alignment.chanceShare),
                            percent(alignment.overlapShare), beyond));

    // The input's own offset (a VobSub index's) is added to the delay
    // unscaled, while the fit maps the times with it.
    const auto delayMsOf = [&](double delaySeconds) {
        return QString::number(delaySeconds * 1000 + (alignment.speed - 1) * input.cues.offsetMs, 'f', 3);
    };
    // The options as printed are the ones applied, so that tgshift given
    // them writes the same bytes.
    const QString speedText = QString::number(alignment.speed, 'f', 10);
    const QString delayText = delayMsOf(alignment.parts.front().delaySeconds);
    double speed = 1;
    double delay = 0;
    if (!readSpeed(speedText, &speed) || !readDelay(delayText, &delay)) {
        reportLine(QLatin1StringView("Can't sync: no usable speed and delay (") + speedText + u' ' + delayText + u')');
        return -1;
    }
    RetimeJob job{input.path, QString(), delay, speed, input.loaded.encoding};
    const bool inParts = alignment.parts.size() > 1;
    if (inParts) {
        reportLine(QStringLiteral("Parts: %1, each with its own delay").arg(alignment.parts.size()));
        for (const AlignedPart &part : alignment.parts) {
            double partDelay = 0;
            if (!readDelay(delayMsOf(part.delaySeconds), &partDelay)) {
                reportLine(QLatin1StringView("Can't sync: no usable delay (") + delayMsOf(part.delaySeconds) + u')');
                return -1;
            }
            reportLine(QStringLiteral("  from %1 in the input: delay %2 ms, %3 of %4 cues matched")
                               .arg(clockText(part.inputStart), delayMsOf(part.delaySeconds))
                               .arg(part.matchedCues)
                               .arg(part.cues));
            if (&part != &alignment.parts.front())
                job.delayChanges.push_back({part.inputStart, partDelay});
        }
    }
    std::cerr << "Speed: " << speed << std::endl;
    if (!inParts)
        std::cerr << "Delay: " << delay << std::endl;
    const QString outputPath = adjustedPath(input.path);
    if (isSameFile(reference.path, outputPath)) {
        reportLine(QLatin1StringView("Won't write '") + outputPath
                   + QLatin1StringView("': it is the reference file itself!"));
        return -1;
    }
    // The options go out before the file is written, so that a standard
    // output that takes nothing (a full disk) leaves no file behind.
    if (!inParts) {
        const QByteArray options = "--speed " + speedText.toLatin1() + " --delay " + delayText.toLatin1() + '\n';
        if (!writeAll(1, options.constData(), std::size_t(options.size()))) {
            reportLine(QStringLiteral("Can't write the options to standard output: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return -1;
        }
    }
    job.text = std::move(input.loaded.text);
    job.trailingBytes = std::move(input.loaded.trailingBytes);
    if (!retimeByFileType(job))
        return -1;
    return inParts ? kWrittenInParts : 0;
}

} // namespace

int runTgsync(int argc, const char *const *argv)
{
    return runCommand({"tgsync", printHelp, run}, argc, argv);
}
