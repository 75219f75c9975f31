#include "cli/driver.h"

#include "cli/arguments.h"
#include "cli/process.h"
#include "formats/formats.h"
#include "helpers/console.h"
#include "input/input_checks.h"
#include "output/output_names.h"
#include "retime_job/retime_job.h"

#include <QStringList>

#include <iostream>
#include <string>

namespace {

void printHelp()
{
    std::cout << "tgshift --input \"Path to subtitle file\" --speed factor --delay delayMs\n"
                 "\n"
                 "Retimes a subtitle file: every time t becomes (t * 1000 * speed + delay) / 1000\n"
                 "seconds. The result is written beside the input as NAME_adjusted.EXT; only the\n"
                 "times change, and the input is never written.\n"
                 "\n"
                 "  --input FILE    the subtitle file (required)\n"
                 "  --speed S       a factor above 0 (default 1), or a ratio such as 25/23.976\n"
                 "  --delay D       milliseconds (default 0), seconds such as 2.5s, or a clock time\n"
                 "                  such as -00:00:01,500\n"
                 "  --help          this text\n"
                 "  --version       the version\n"
                 "\n"
                 "Formats, by the file's extension:\n";
    for (const SubtitleFormat &format : subtitleFormats())
        std::cout << "  ." << format.extension.data() << std::string(6 - format.extension.size(), ' ')
                  << format.name.data() << '\n';
    std::cout << std::flush;
}

int run(int argc, const char *const *argv)
{
    reportLine("Checking input,..");
    const CommandLine commandLine(tgshiftRules(), argc, argv);
    QString path;
    if (!commandLine.checkCount() || !commandLine.requiredValue("--input", &path)
        || !commandLine.refuseUnknownOptions())
        return -1;
    cleanPath(path);
    setPathForMemoryReport(path.toLocal8Bit());
    LoadedInput input;
    if (!checkAndLoad(path, QLatin1StringView("Input: "), &input))
        return -1;

    TimeMapping mapping;
    if (!commandLine.readNumber("--speed", &mapping.speed))
        return -1;
    std::cerr << "Speed: " << mapping.speed << std::endl;
    if (!commandLine.readNumber("--delay", &mapping.delayMs))
        return -1;
    std::cerr << "Delay: " << mapping.delayMs << std::endl;

    RetimeJob job{input.path, adjustedPath(input.path), input.format, std::move(input.loaded), std::move(mapping)};
    return runRetimeJob(std::move(job)) ? 0 : -1;
}

} // namespace

int runTgshift(int argc, const char *const *argv)
{
    return runCommand({"tgshift", printHelp, run}, argc, argv);
}
