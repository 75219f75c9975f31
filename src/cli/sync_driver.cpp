#include "cli/sync_driver.h"

#include "cli/arguments.h"
#include "cli/process.h"
#include "helpers/console.h"
#include "helpers/file_descriptor.h"
#include "input/input_checks.h"
#include "output/output_names.h"
#include "reference/cue_spans.h"
#include "reference/reference.h"
#include "retime_job/retime_job.h"
#include "sync/alignment.h"
#include "sync/applied_mapping.h"
#include "sync/speech.h"
#include "timing/timestamp.h"

#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

namespace {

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

// What the command line asks for.
struct SyncRequest
{
    QString referencePath; // cleaned
    QString inputPath;     // cleaned
    int stream = -1;       // the film's audio stream; -1 for its default one
    bool film = false;     // the reference is a film
};

// The two files, read.
struct SyncFiles
{
    std::vector<CueSpan> reference;
    LoadedInput input;
    CueTimes inputCues;
};

// Reads the command line into *request; false after the report.
bool parse(int argc, const char *const *argv, SyncRequest *request)
{
    const CommandLine commandLine(tgsyncRules(), argc, argv);
    if (!commandLine.checkCount())
        return false;
    // As in tgshift: a missing option is reported first, an unknown one
    // before any file is read.
    if (commandLine.has("--reference") && commandLine.has("--input") && !commandLine.refuseUnknownOptions())
        return false;
    if (!commandLine.readStream("--audio-stream", &request->stream))
        return false;
    if (commandLine.has("--reference")) {
        request->referencePath = commandLine.arguments().at(commandLine.arguments().indexOf(QStringLiteral("--reference")) + 1);
        cleanPath(request->referencePath);
        request->film = isFilmPath(request->referencePath);
    }
    if (request->stream >= 0 && !request->film) {
        reportLine("--audio-stream needs a film as the reference!");
        return false;
    }
    // The input is looked up first for a film, as it is read first.
    const auto lookUp = [&](const char *option, QString *path) {
        if (!commandLine.requiredValue(option, path, false))
            return false;
        cleanPath(*path);
        return true;
    };
    return request->film ? lookUp("--input", &request->inputPath) && lookUp("--reference", &request->referencePath)
                         : lookUp("--reference", &request->referencePath) && lookUp("--input", &request->inputPath);
}

bool loadInput(const QString &path, SyncFiles *files)
{
    setPathForMemoryReport(path.toLocal8Bit());
    if (!checkAndLoad(path, QLatin1StringView("Input: "), &files->input))
        return false;
    files->inputCues = readCueSpans(*files->input.format, files->input.loaded.text, files->input.loaded.encoding);
    return true;
}

// Reads both files; for a film the input first, so that a bad input is
// reported before the film is decoded.
bool load(const SyncRequest &request, SyncFiles *files)
{
    if (request.film)
        return loadInput(request.inputPath, files) && loadReference(request.referencePath, request.stream, &files->reference);
    setPathForMemoryReport(request.referencePath.toLocal8Bit());
    return loadReference(request.referencePath, request.stream, &files->reference)
            && loadInput(request.inputPath, files);
}

// A time of the input as h:mm:ss.mmm, for the messages.
QString clockText(double seconds)
{
    QString text;
    appendTimestamp(text, seconds, ClockLayout{1, 3, '.'});
    return text;
}

QString percent(double share)
{
    return QString::number(100 * share, 'f', 1) + u'%';
}

// Aligns the input's cues with the reference's; false after the refusal
// when the alignment is not convincing.
bool align(const SyncRequest &request, const SyncFiles &files, Alignment *alignment)
{
    const std::vector<CueSpan> &input = files.inputCues.spans;
    reportLine(QStringLiteral("Cues: %1 in the reference, %2 in the input").arg(files.reference.size()).arg(input.size()));
    *alignment = alignCues(files.reference, input);
    const char *why = nullptr;
    if (!isConvincing(*alignment, int(files.reference.size()), &why)) {
        QString reason = QLatin1StringView(why);
        if (!std::isnan(alignment->breakdownSeconds))
            reason += QStringLiteral(" at %1 in the input (from there on its cues belong at another delay)")
                              .arg(clockText(alignment->breakdownSeconds));
        reportLine(QStringLiteral("Can't sync '%1' to '%2': %3 (%4 of the input's cues start where a reference cue "
                                  "starts; chance would give %5)")
                           .arg(request.inputPath, request.referencePath, reason, percent(alignment->matchedShare),
                                percent(alignment->chanceShare)));
        return false;
    }
    // A film's parts are refined on the speech onsets.
    if (request.film)
        fitStartsToOnsets(files.reference, input, alignment);
    return true;
}

// Reports the match, the parts and the mapping applied.
void report(const Alignment &alignment, const AppliedMapping &applied)
{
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
    const bool inParts = alignment.parts.size() > 1;
    if (inParts) {
        reportLine(QStringLiteral("Parts: %1, each with its own delay").arg(alignment.parts.size()));
        for (std::size_t i = 0; i < alignment.parts.size(); ++i) {
            const AlignedPart &part = alignment.parts[i];
            reportLine(QStringLiteral("  from %1 in the input: delay %2 ms, %3 of %4 cues matched")
                               .arg(clockText(part.inputStart), applied.delayTexts[i])
                               .arg(part.matchedCues)
                               .arg(part.cues));
        }
    }
    std::cerr << "Speed: " << applied.mapping.speed << std::endl;
    if (!inParts)
        std::cerr << "Delay: " << applied.mapping.delayMs << std::endl;
}

// The exit status of a run written in parts: one speed and delay on
// standard output could not describe it.
constexpr int kWrittenInParts = 3;

// Writes the options found and the input retimed by them; the exit status.
int apply(const SyncRequest &request, SyncFiles &files, AppliedMapping applied)
{
    const bool inParts = !applied.mapping.delayChanges.empty();
    const QString outputPath = adjustedPath(files.input.path);
    if (isSameFile(request.referencePath, outputPath)) {
        reportLine(QLatin1StringView("Won't write '") + outputPath
                   + QLatin1StringView("': it is the reference file itself!"));
        return -1;
    }
    // The options go out before the file is written, so that a standard
    // output that takes nothing (a full disk) leaves no file behind.
    if (!inParts) {
        const QByteArray options = "--speed " + applied.speedText.toLatin1() + " --delay "
                + applied.delayTexts.front().toLatin1() + '\n';
        if (!writeAll(1, options.constData(), std::size_t(options.size()))) {
            reportLine(QStringLiteral("Can't write the options to standard output: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return -1;
        }
    }
    RetimeJob job{files.input.path, outputPath, files.input.format, std::move(files.input.loaded),
                  std::move(applied.mapping)};
    if (!runRetimeJob(std::move(job)))
        return -1;
    return inParts ? kWrittenInParts : 0;
}

int run(int argc, const char *const *argv)
{
    SyncRequest request;
    SyncFiles files;
    Alignment alignment;
    if (!parse(argc, argv, &request) || !load(request, &files) || !align(request, files, &alignment))
        return -1;
    AppliedMapping applied = appliedMapping(alignment, files.inputCues.offsetMs);
    if (!applied.unusable.isEmpty()) {
        reportLine(QLatin1StringView("Can't sync: no usable ") + applied.unusable);
        return -1;
    }
    report(alignment, applied);
    return apply(request, files, std::move(applied));
}

} // namespace

int runTgsync(int argc, const char *const *argv)
{
    return runCommand({"tgsync", printHelp, run}, argc, argv);
}
