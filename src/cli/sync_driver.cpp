#include "cli/sync_driver.h"

#include "cli/option_tables.h"
#include "cli/numbers.h"
#include "cli/process.h"
#include "formats/cue_spans.h"
#include "helpers/console.h"
#include "helpers/file_descriptor.h"
#include "helpers/file_name.h"
#include "helpers/memory_report.h"
#include "input/input_checks.h"
#include "input/output_checks.h"
#include "output/output_names.h"
#include "output/writer.h"
#include "plot/sync_picture.h"
#include "reference/reference.h"
#include "retime_job/retime_job.h"
#include "sync/alignment.h"
#include "sync/applied_mapping.h"
#include "sync_job/sync_job.h"
#include "timing/timestamp.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

namespace {

void printHelp()
{
    std::cout << usageText(tgsyncRules()).toStdString()
              << "\n"
              << optionHelp(tgsyncRules()).toStdString()
              << "\n"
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
                 "The files may be of any format tgshift reads; --input - reads the input from\n"
                 "standard input, in the format --format names, and writes it to standard output\n"
                 "unless --output says otherwise. Where the delay changes part way (a\n"
                 "cut, an inserted scene, advertisement breaks), each part is written with its own\n"
                 "delay, nothing goes to standard output and the exit status is 3.\n"
                 "\n"
                 "The reference may also be the film itself, any file FFmpeg opens with an audio\n"
                 "stream: the cues are then aligned with the speech of the stream the film marks as\n"
                 "default (else its first audio stream), or of stream N of the file with\n"
                 "--audio-stream N. When the default stream gives no clear match (music and\n"
                 "effects alone, a commentary), the film's other audio streams are tried in turn.\n"
                 "\n"
                 "With several inputs (--input a.srt --input b.ass) the reference is read once, each\n"
                 "input's lines begin with its name, standard output gets \"PATH: --speed S --delay D\"\n"
                 "for each input written in one part, once it is written, and the exit status is\n"
                 "the worst: 255 when any was refused, else 3 when any was written in parts.\n"
              << std::flush;
}

// What the command line asks for.
struct SyncRequest
{
    QString referencePath;  // cleaned
    QStringList inputPaths; // cleaned, one or more
    QString outputPath;     // cleaned, when outputGiven
    bool outputGiven = false; // by --output; else NAME_adjusted.EXT beside the input
    QString plotPath;       // cleaned; empty for no picture
    bool inPlace = false;   // each input is written over itself
    int stream = -1;        // the film's stream; -1 for its default audio stream
    bool audioOnly = false; // the stream was given by --audio-stream
    bool film = false;      // the reference is a film
    const SubtitleFormat *standardInputFormat = nullptr; // --format, when the input is standard input ("-")
    double framesPerSecond = 0; // --fps; 0 when not given
};

// One input, read.
struct SyncInput
{
    LoadedInput file;
    CueTimes cues;
    bool loaded = false;
};

// Where an input of the request is written: --output, else standard
// output for standard input, else NAME_adjusted.EXT beside the input.
QString outputPathOf(const SyncRequest &request, const QString &inputPath)
{
    if (request.inPlace)
        return inputPath;
    if (request.outputGiven)
        return request.outputPath;
    return isStandardStream(inputPath) ? inputPath : adjustedPath(inputPath);
}

// Each input's lines begin with its name when there are several.
void reportAs(const SyncRequest &request, const QString &inputPath)
{
    setReportPrefix(request.inputPaths.size() > 1 ? inputPath + QLatin1StringView(": ") : QString());
}

// Whether the picture can go where --plot says: never over a file read or
// the subtitle's output, and standard output ("-") for one of the two
// only; false after the report.
bool plotPathIsFree(const SyncRequest &request)
{
    const QString &plot = request.plotPath;
    const QString output = outputPathOf(request, request.inputPaths.front());
    if (isStandardStream(plot)) {
        if (!isStandardStream(output))
            return true;
        reportLine("--plot - and --output - both write to standard output: give one of them a file name");
        return false;
    }
    for (const QString &path : request.inputPaths + QStringList{request.referencePath}) {
        if (isSameFile(path, plot)) {
            reportLine(QLatin1StringView("Won't draw over '") + plot + QLatin1StringView("': it is one of the files read!"));
            return false;
        }
    }
    if (!isStandardStream(output) && isSameName(output, plot)) {
        reportLine(QLatin1StringView("Won't draw over '") + plot + QLatin1StringView("': it is the output file!"));
        return false;
    }
    return true;
}

// Whether every input's output can be written without losing a file: none
// is the reference, nor, with several inputs, one of the inputs (as a file,
// or as a name that does not exist yet) or another input's output; false
// after the report, before anything is read. (One input named as its own
// output is replaced in place; in place, each input is its own output, and
// only one given twice is refused.)
bool outputPathsAreFree(const SyncRequest &request)
{
    const QStringList &inputs = request.inputPaths;
    const auto refuse = [&](const QString &input, const QString &line) {
        reportAs(request, input);
        reportLine(line);
        setReportPrefix(QString());
        return false;
    };
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const QString output = outputPathOf(request, inputs[i]);
        if (isStandardStream(output))
            continue;
        const QString wontWrite = QLatin1StringView("Won't write '") + output + u'\'';
        if (isSameFile(request.referencePath, output))
            return refuse(inputs[i], wontWrite + QLatin1StringView(": it is the reference file itself!"));
        if (inputs.size() == 1)
            continue;
        for (qsizetype j = 0; j < inputs.size(); ++j) {
            const bool isInput = isSameFile(inputs[j], output) || isSameName(inputs[j], output);
            if (isInput && !request.inPlace)
                return refuse(inputs[i], wontWrite + QLatin1StringView(": it is one of the inputs!"));
            // In place each input is its own output: one given twice is
            // another's output.
            const bool taken = request.inPlace ? isInput : isSameName(outputPathOf(request, inputs[j]), output);
            if (j < i && taken)
                return refuse(inputs[i], wontWrite + QLatin1StringView(" twice: it is the output of '") + inputs[j]
                                                 + QLatin1StringView("' too!"));
        }
    }
    return true;
}

// Reads where the results go (--output, --plot) into *request; false
// after the report when they cannot be used with these inputs.
bool readOutputs(const CommandLine &commandLine, SyncRequest *request)
{
    if (!commandLine.optionalValue("--output", &request->outputPath))
        return false;
    cleanPath(request->outputPath);
    request->outputGiven = commandLine.has("--output");
    request->inPlace = commandLine.has("--in-place");
    if (request->inPlace && request->outputGiven) {
        reportLine("--in-place and --output both say where to write: give one of them");
        return false;
    }
    if (request->outputGiven && request->inputPaths.size() > 1) {
        reportLine("--output takes one input: with several, each is written beside itself as NAME_adjusted.EXT");
        return false;
    }
    if (!commandLine.optionalValue("--plot", &request->plotPath))
        return false;
    cleanPath(request->plotPath);
    if (commandLine.has("--plot") && request->inputPaths.size() > 1) {
        reportLine("--plot takes one input: draw each input's sync in a run of its own");
        return false;
    }
    return (!commandLine.has("--plot") || plotPathIsFree(*request)) && outputPathsAreFree(*request);
}

// Whether every output can take its file: checked before anything is read
// or any options printed. An input of no known format is left to its
// loading to report.
bool checkOutputs(const CommandLine &commandLine, const SyncRequest &request)
{
    for (const QString &input : request.inputPaths) {
        const SubtitleFormat *const format
                = isStandardStream(input) ? request.standardInputFormat : formatForPath(input);
        if (format && !checkSubtitleOutput(outputPathOf(request, input), input, *format))
            return false;
    }
    return !commandLine.has("--plot") || isStandardStream(request.plotPath) || checkPictureOutput(request.plotPath);
}

// Reads the format of standard input into *request when an input is "-";
// false after the report when standard input cannot be read as asked.
bool readStandardInput(const CommandLine &commandLine, SyncRequest *request)
{
    QString formatName;
    if (!commandLine.optionalValue("--format", &formatName))
        return false;
    if (isStandardStream(request->referencePath)) {
        reportLine("The reference can't be standard input: give it as a file, and the input as -i -");
        return false;
    }
    if (!request->inputPaths.contains(QStringLiteral("-"))) {
        if (!commandLine.has("--format"))
            return true;
        reportLine("--format names the format of standard input: a file's format is its extension");
        return false;
    }
    if (request->inputPaths.size() > 1) {
        reportLine("--input - takes one input: give the other files in a run of their own");
        return false;
    }
    if (!commandLine.has("--format")) {
        reportLine("Standard input needs --format, such as --format srt");
        return false;
    }
    request->standardInputFormat = namedFormat(formatName);
    return request->standardInputFormat != nullptr;
}

// Reads the command line into *request; false after the report.
bool parse(int argc, const char *const *argv, SyncRequest *request)
{
    const CommandLine commandLine(tgsyncRules(), argc, argv);
    setQuiet(commandLine.has("--quiet"));
    setProgressLines(commandLine.has("--progress"));
    // Every argument is an option or its value, before anything else is
    // looked at or any file read.
    if (!commandLine.checkShape())
        return false;
    // --stream N takes any stream of the film; --audio-stream N, the older
    // spelling, an audio stream. Given both, neither would be the one meant.
    if (commandLine.has("--stream") && commandLine.has("--audio-stream")) {
        reportLine("--stream and --audio-stream both choose the film's stream: give one of them");
        return false;
    }
    const char *const streamOption = commandLine.has("--stream") ? "--stream" : "--audio-stream";
    if (!commandLine.readStream(streamOption, &request->stream))
        return false;
    request->audioOnly = !commandLine.has("--stream") && commandLine.has("--audio-stream");
    if (!commandLine.readNumber("--fps", &request->framesPerSecond))
        return false;
    if (commandLine.has("--reference")) {
        commandLine.requiredValue("--reference", &request->referencePath);
        cleanPath(request->referencePath);
        request->film = isFilmPath(request->referencePath) && !isStandardStream(request->referencePath);
    }
    if (request->stream >= 0 && !request->film) {
        reportLine(QLatin1StringView(streamOption) + QLatin1StringView(" needs a film as the reference!"));
        return false;
    }
    // The input is looked up first for a film, as it is read first.
    const auto lookUp = [&](const char *option, QString *path) {
        if (!commandLine.requiredValue(option, path, false))
            return false;
        cleanPath(*path);
        return true;
    };
    QString input;
    if (!(request->film ? lookUp("--input", &input) && lookUp("--reference", &request->referencePath)
                        : lookUp("--reference", &request->referencePath) && lookUp("--input", &input)))
        return false;
    for (QString path : commandLine.values("--input")) {
        cleanPath(path);
        request->inputPaths.append(path);
    }
    return readStandardInput(commandLine, request) && readOutputs(commandLine, request)
            && checkOutputs(commandLine, *request);
}

void readInputCues(SyncInput *input)
{
    const LoadedInput &file = input->file;
    input->cues = readCueSpans(*file.format, file.loaded.text, whiteSpaceFor(file.loaded.encoding), file.framesPerSecond);
}

void loadInput(const SyncRequest &request, const QString &path, SyncInput *input)
{
    setPathForMemoryReport(shownBytes(path));
    input->loaded = isStandardStream(path)
            ? loadStandardInput(*request.standardInputFormat, QLatin1StringView("Input: "), &input->file)
            : checkAndLoad(path, QLatin1StringView("Input: "), &input->file);
    // Frames of no rate given wait for the film's video, read after them.
    if (input->loaded && (request.framesPerSecond > 0 || !request.film))
        input->loaded = settleFrameRate(&input->file, request.framesPerSecond, FrameRateFrom::Option);
    if (input->loaded && !awaitsFrameRate(input->file))
        readInputCues(input);
}

// The inputs that count frames at no rate given take the film's video's.
void takeFilmFrameRate(const SyncRequest &request, const ReferenceCues &reference, std::vector<SyncInput> *inputs)
{
    for (qsizetype i = 0; i < request.inputPaths.size(); ++i) {
        SyncInput &input = (*inputs)[std::size_t(i)];
        if (!input.loaded || !awaitsFrameRate(input.file))
            continue;
        reportAs(request, request.inputPaths[i]);
        input.loaded = settleFrameRate(&input.file, reference.videoFramesPerSecond, FrameRateFrom::Film);
        if (input.loaded)
            readInputCues(&input);
    }
    setReportPrefix(QString());
}

// Reads the reference once and every input; for a film the inputs first,
// so that a bad input is reported before the film is decoded, and the film
// is not decoded when no input can be read. False when the reference cannot
// be read, or is a film no input is read for; an input that cannot is
// marked so.
bool load(const SyncRequest &request, ReferenceCues *reference, std::vector<SyncInput> *inputs)
{
    inputs->resize(std::size_t(request.inputPaths.size()));
    const auto loadInputs = [&] {
        for (qsizetype i = 0; i < request.inputPaths.size(); ++i) {
            reportAs(request, request.inputPaths[i]);
            loadInput(request, request.inputPaths[i], &(*inputs)[std::size_t(i)]);
        }
        setReportPrefix(QString());
    };
    if (request.film) {
        loadInputs();
        // The film is decoded, a long work, only for an input to sync.
        const bool anyLoaded = std::any_of(inputs->begin(), inputs->end(), [](const SyncInput &input) { return input.loaded; });
        if (!anyLoaded || !loadReference(request.referencePath, request.stream, request.audioOnly, 0, reference))
            return false;
        takeFilmFrameRate(request, *reference, inputs);
        return true;
    }
    setPathForMemoryReport(shownBytes(request.referencePath));
    if (!loadReference(request.referencePath, request.stream, request.audioOnly, request.framesPerSecond, reference))
        return false;
    loadInputs();
    return true;
}

// A time of the input as h:mm:ss.mmm, for the messages.
QString clockText(double seconds)
{
    QString text;
    appendTimestamp(text, seconds, kMessageLayout);
    return text;
}

QString percent(double share)
{
    return QString::number(100 * share, 'f', 1) + u'%';
}

// Draws the alignment as it stands into the --plot file, when one is asked
// for: a refused run too, since that is when a user wants to see why. False
// after the report when the picture cannot be written: the run then fails,
// and a successful one writes nothing else.
bool plot(const SyncRequest &request, const std::vector<CueSpan> &reference, const SyncInput &input,
          const Alignment &alignment, const QString &verdict)
{
    if (request.plotPath.isEmpty())
        return true;
    const QString title = QStringLiteral("%1 to %2: %3").arg(input.file.path, request.referencePath, verdict);
    const QByteArray svg = drawSyncPicture(
            {title, alignment.speed, alignment.chanceShare, alignment.parts, reference, input.cues.spans});
    if (!isStandardStream(request.plotPath)) {
        if (!saveBytesTo(svg, request.plotPath))
            return false;
        reportProgress(QLatin1StringView("Drew the sync in ") + request.plotPath);
        return true;
    }
    if (writeAll(1, svg.constData(), std::size_t(svg.size()))) {
        reportProgress("Drew the sync on standard output");
        return true;
    }
    const int error = errno;
    reportLine("Failed to write the picture to standard output");
    reportLine(QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

// Reports the refusal, and draws it when asked; with other audio streams
// tried, each stream's reason.
void refuse(const SyncRequest &request, const ReferenceCues &reference, const SyncInput &input,
            const Alignment &alignment, const QString &reason, const QStringList &otherReasons)
{
    // The shares of no cues compared would be of nothing.
    if (otherReasons.isEmpty() && alignment.comparedCues == 0)
        reportLine(QStringLiteral("Can't sync '%1' to '%2': %3").arg(input.file.path, request.referencePath, reason));
    else if (otherReasons.isEmpty())
        reportLine(QStringLiteral("Can't sync '%1' to '%2': %3 (%4 of the input's cues start where a reference cue "
                                  "starts; chance would give %5)")
                           .arg(input.file.path, request.referencePath, reason, percent(alignment.matchedShare),
                                percent(alignment.chanceShare)));
    else
        reportLine(QStringLiteral("Can't sync '%1' to '%2': none of its %3 audio streams gives a clear match (%4%5)")
                           .arg(input.file.path, request.referencePath)
                           .arg(otherReasons.size() + 1 + reference.untriedAudio)
                           .arg((QStringList{reference.stream + QLatin1StringView(": ") + reason} + otherReasons)
                                        .join(QLatin1StringView("; ")),
                                reference.untriedAudio > 0
                                        ? QStringLiteral("; %1 more not tried").arg(reference.untriedAudio)
                                        : QString()));
    plot(request, reference.spans, input, alignment, QStringLiteral("refused, ") + reason);
}

// Reports the match, the parts and the mapping applied: how the run went,
// which a quiet run leaves out (a script that logs any line on standard
// error as an error needs a successful run to say nothing).
void report(const Alignment &alignment, const AppliedMapping &applied, const QString &inSyncLine)
{
    QString beyond;
    if (alignment.comparedCues < alignment.inputCues)
        beyond = QStringLiteral(" (%1 more lie beyond the reference)").arg(alignment.inputCues - alignment.comparedCues);
    reportProgress(QStringLiteral("Match: %1 of %2 cues start within %3 s of a reference cue%7 (%4; chance: %5); "
                                  "%6 of their time overlaps the reference")
                           .arg(alignment.matchedCues)
                           .arg(alignment.comparedCues)
                           .arg(kMatchSeconds)
                           .arg(percent(alignment.matchedShare), percent(alignment.chanceShare),
                                percent(alignment.overlapShare), beyond));
    const bool inParts = applied.delayTexts.size() > 1;
    if (inParts) {
        reportProgress(QStringLiteral("Parts: %1, each with its own delay").arg(alignment.parts.size()));
        for (std::size_t i = 0; i < alignment.parts.size(); ++i) {
            const AlignedPart &part = alignment.parts[i];
            reportProgress(QStringLiteral("  from %1 in the input: delay %2 ms, %3 of %4 cues matched")
                                   .arg(clockText(part.inputStart), applied.delayTexts[i])
                                   .arg(part.matchedCues)
                                   .arg(part.cues));
        }
    }
    if (!inSyncLine.isEmpty())
        reportProgress(inSyncLine);
    reportProgress(echoed("Speed: ", applied.mapping.speed));
    if (!inParts)
        reportProgress(echoed("Delay: ", applied.mapping.delayMs));
}

// The exit status of a run written in parts: one speed and delay on
// standard output could not describe it.
constexpr int kWrittenInParts = 3;

// Prints the options found, "--speed S --delay D" (with several inputs
// after the input's name): on standard output, or as a message when the
// subtitle or the picture goes there. False after the report when they
// cannot be written.
bool printOptions(const SyncRequest &request, const QString &inputPath, const AppliedMapping &applied)
{
    QByteArray options = "--speed " + applied.speedText.toLatin1() + " --delay " + applied.delayTexts.front().toLatin1();
    if (request.inputPaths.size() > 1)
        options = shownBytes(inputPath) + ": " + options;
    if (isStandardStream(outputPathOf(request, inputPath)) || isStandardStream(request.plotPath)) {
        reportLine(decodedName(options));
        return true;
    }
    if (writeAll(1, (options + '\n').constData(), std::size_t(options.size() + 1)))
        return true;
    reportLine(QStringLiteral("Can't write the options to standard output: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// Writes the options found and the input retimed by them; the exit status.
// An input already in sync is written unchanged, or in place not at all.
int apply(const SyncRequest &request, SyncInput &input, const AppliedMapping &applied, bool inSync)
{
    const bool inParts = !applied.mapping.delayChanges.empty();
    const QString outputPath = outputPathOf(request, input.file.path);
    // With one input the options go out before the file is written, so that
    // a standard output that takes nothing (a full disk) leaves no file
    // behind. With several, each input's line goes out once its file is
    // written, so that every line printed stands for a file written; when
    // the line then cannot be written, the run fails and the file stays
    // (removing it would not bring back an earlier output it replaced).
    const bool optionsFirst = request.inputPaths.size() == 1;
    if (!inParts && optionsFirst && !printOptions(request, input.file.path, applied))
        return -1;
    const bool replacesInput = (request.inPlace || request.outputGiven) && !isStandardStream(input.file.path)
            && isSameFile(input.file.path, outputPath);
    RetimeJob job{input.file.path, outputPath,   input.file.format,          std::move(input.file.loaded),
                  applied.mapping, replacesInput, inSync, input.file.framesPerSecond};
    if (!(inSync && replacesInput) && !runRetimeJob(std::move(job)))
        return -1;
    if (!inParts && !optionsFirst && !printOptions(request, input.file.path, applied))
        return -1;
    return inParts ? kWrittenInParts : 0;
}

// Syncs one input to the reference, or to another audio stream of the
// film when that one speaks where the default does not; its exit status.
int sync(const SyncRequest &request, SyncReference &reference, SyncInput &input)
{
    setSyncForMemoryReport(shownBytes(input.file.path), shownBytes(request.referencePath));
    const SyncResult found = runSyncJob(reference, input.cues);
    if (!found.used) {
        refuse(request, reference.cues, input, found.alignment, found.reason, found.otherReasons);
        return -1;
    }
    if (found.used != &reference.cues)
        reportProgress(
                QStringLiteral("Synced to audio %1: %2 gives no clear match").arg(found.used->stream, reference.cues.stream));
    const Alignment &alignment = found.alignment;
    AppliedMapping applied = found.applied;
    if (!applied.unusable.isEmpty()) {
        reportLine(QLatin1StringView("Can't sync: no usable ") + applied.unusable);
        return -1;
    }
    // A file that was right is left as it is: what the search finds there is
    // its noise, and applying it would only move every time a little.
    const bool inSync = movesNoCueAFrame(applied.mapping, input.cues.spans);
    QString inSyncLine;
    if (inSync) {
        QStringList parts = {QLatin1StringView("speed ") + applied.speedText};
        for (const QString &delay : applied.delayTexts)
            parts.append(QLatin1StringView("delay ") + delay + QLatin1StringView(" ms"));
        const bool overInput = request.inPlace || isSameFile(input.file.path, outputPathOf(request, input.file.path));
        inSyncLine = QStringLiteral("Already in sync: the mapping found (%1) moves no cue by a frame (%2 ms) or more; %3")
                             .arg(parts.join(QLatin1StringView(", ")), QString::number(kInSyncMs, 'f', 1),
                                  overInput ? QStringLiteral("left as it is") : QStringLiteral("written unchanged"));
        applied = unmovedMapping();
    }
    report(alignment, applied, inSyncLine);
    if (!plot(request, found.used->spans, input, alignment,
              alignment.parts.size() > 1
                      ? QStringLiteral("%1 parts").arg(alignment.parts.size())
                      : QStringLiteral("delay %1 s").arg(QString::number(alignment.parts.front().delaySeconds, 'f', 3))))
        return -1;
    setPathForMemoryReport(shownBytes(input.file.path));
    return apply(request, input, applied, inSync);
}

// The worst of two exit statuses: a refusal, then a file in parts.
int worse(int a, int b)
{
    if (a < 0 || b < 0)
        return -1;
    return std::max(a, b);
}

int run(int argc, const char *const *argv)
{
    SyncRequest request;
    ReferenceCues cues;
    std::vector<SyncInput> inputs;
    if (!parse(argc, argv, &request) || !load(request, &cues, &inputs))
        return -1;
    SyncReference reference = syncReference(request.referencePath, std::move(cues));
    int status = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        reportAs(request, request.inputPaths[qsizetype(i)]);
        status = worse(status, inputs[i].loaded ? sync(request, reference, inputs[i]) : -1);
    }
    setReportPrefix(QString());
    return status;
}

} // namespace

int runTgsync(int argc, const char *const *argv)
{
    return runCommand({"tgsync", printHelp, run}, argc, argv);
}
