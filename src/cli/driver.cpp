#include "cli/driver.h"

#include "cli/option_tables.h"
#include "cli/numbers.h"
#include "cli/process.h"
#include "formats/formats.h"
#include "helpers/console.h"
#include "helpers/file_name.h"
#include "helpers/memory_report.h"
#include "input/input_checks.h"
#include "input/output_checks.h"
#include "output/output_names.h"
#include "retime_job/retime_job.h"

#include <QStringList>

#include <iostream>
#include <string>

namespace {

void printHelp()
{
    std::cout << usageText(tgshiftRules()).toStdString()
              << "\n"
                 "Retimes a subtitle file: every time t becomes (t * 1000 * speed + delay) / 1000\n"
                 "seconds. The result is written beside the input as NAME_adjusted.EXT; only the\n"
                 "times change, and the input is never written (unless --output names it).\n"
                 "\n"
              << optionHelp(tgshiftRules()).toStdString()
              << "\n"
                 "Formats, by the file's extension:\n";
    // An extension whose files are told by their text lists its formats.
    QStringList extensions;
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (!extensions.contains(format.extension))
            extensions.append(format.extension);
    }
    for (const QString &extension : extensions) {
        QStringList names;
        for (const SubtitleFormat &format : subtitleFormats()) {
            if (extension == format.extension)
                names.append(format.name);
        }
        QString line = names.takeLast();
        if (!names.isEmpty())
            line = names.join(QLatin1StringView(", ")) + QLatin1StringView(" or ") + line
                    + QLatin1StringView(", told by its timed lines");
        std::cout << "  ." << extension.toStdString() << std::string(std::size_t(6 - extension.size()), ' ')
                  << line.toStdString() << '\n';
    }
    std::cout << std::flush;
}

// The format of the input of the command line, its path cleaned: a file's
// by its extension, standard input's ("-") by --format. False after the
// report.
bool inputFormat(const CommandLine &commandLine, QString *path, const SubtitleFormat **format)
{
    QString formatName;
    if (!commandLine.optionalValue("--format", &formatName))
        return false;
    cleanPath(*path);
    setPathForMemoryReport(shownBytes(*path));
    if (!isStandardStream(*path)) {
        if (commandLine.has("--format")) {
            reportLine("--format names the format of standard input: a file's format is its extension");
            return false;
        }
        *format = supportedFormat(*path);
        return *format != nullptr;
    }
    if (!commandLine.has("--format")) {
        reportLine("Standard input needs --format, such as --format srt");
        return false;
    }
    *format = namedFormat(formatName);
    return *format != nullptr;
}

// Loads the input, a file or standard input. False after the report.
bool loadInput(const QString &path, const SubtitleFormat &format, LoadedInput *input)
{
    return isStandardStream(path) ? loadStandardInput(format, QLatin1StringView("Input: "), input)
                                  : checkAndLoad(path, QLatin1StringView("Input: "), input);
}

// Where the output goes: --output (its path cleaned), else standard output
// for standard input, else NAME_adjusted.EXT beside the input.
bool outputOf(const CommandLine &commandLine, const QString &inputPath, QString *output)
{
    if (!commandLine.optionalValue("--output", output))
        return false;
    if (commandLine.has("--output"))
        cleanPath(*output);
    else
        *output = isStandardStream(inputPath) ? inputPath : adjustedPath(inputPath);
    return true;
}

int run(int argc, const char *const *argv)
{
    const CommandLine commandLine(tgshiftRules(), argc, argv);
    setQuiet(commandLine.has("--quiet"));
    // Every line, the first included, names the input when asked, so that
    // runs side by side (xargs -P) can be told apart in one log.
    QString named;
    if (commandLine.has("--with-filename") && commandLine.has("--input")
        && commandLine.optionalValue("--input", &named)) {
        cleanPath(named);
        setReportPrefix(named + QLatin1StringView(": "));
    }
    reportProgress("Checking input,..");
    QString path;
    if (!commandLine.checkCount() || !commandLine.requiredValue("--input", &path)
        || !commandLine.refuseUnknownOptions())
        return -1;
    // The output is checked before anything is read.
    const SubtitleFormat *format = nullptr;
    LoadedInput input;
    QString output;
    if (!inputFormat(commandLine, &path, &format) || !outputOf(commandLine, path, &output)
        || !checkSubtitleOutput(output, path, *format) || !loadInput(path, *format, &input))
        return -1;

    double framesPerSecond = 0;
    if (!commandLine.readNumber("--fps", &framesPerSecond)
        || !settleFrameRate(&input, framesPerSecond, FrameRateFrom::Option))
        return -1;
    TimeMapping mapping;
    if (!commandLine.readNumber("--speed", &mapping.speed))
        return -1;
    reportProgress(echoed("Speed: ", mapping.speed));
    if (!commandLine.readNumber("--delay", &mapping.delayMs))
        return -1;
    reportProgress(echoed("Delay: ", mapping.delayMs));

    // An output the user named as the input itself replaces it, as sed -i
    // does; the default name never does.
    const bool replacesInput = commandLine.has("--output") && !isStandardStream(input.path)
            && isSameFile(input.path, output);
    RetimeJob job{input.path,           output,        input.format, std::move(input.loaded), std::move(mapping),
                  replacesInput,        false,         input.framesPerSecond};
    return runRetimeJob(std::move(job)) ? 0 : -1;
}

} // namespace

int runTgshift(int argc, const char *const *argv)
{
    return runCommand({"tgshift", printHelp, run}, argc, argv);
}
