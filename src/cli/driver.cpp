#include "cli/driver.h"

#include "cli/arguments.h"
#include "cli/input.h"
#include "cli/numbers.h"
#include "cli/process.h"
#include "formats/formats.h"
#include "helpers/console.h"
#include "retime_job/retime_job.h"

#include <QStringList>

#include <iostream>
#include <string>

namespace {

enum class Lookup { Absent, Found, NoValue };

// Finds the first argument equal to name; the value is the argument after it.
// An option name given last has no value: that is reported, with the usage.
Lookup lookUpOption(const QStringList &arguments, const QString &name, QString *value)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0)
        return Lookup::Absent;
    if (at + 1 >= arguments.size()) {
        reportLine(QLatin1StringView("No value given after '") + name + QLatin1StringView("'!"));
        printUsage();
        return Lookup::NoValue;
    }
    *value = arguments.at(at + 1);
    return Lookup::Found;
}

// Reads the value of an option into *value when the option is given; false
// (after the report) when its name is the last argument or its value cannot
// be used.
bool readOption(const QStringList &arguments, const QString &name, bool (*read)(const QString &, double *),
                const char *expected, double *value)
{
    QString text;
    switch (lookUpOption(arguments, name, &text)) {
    case Lookup::Found:
        if (read(text, value))
            return true;
        reportLine(QLatin1StringView("Can't use ") + name.sliced(2) + QLatin1StringView(" '") + text
                   + QLatin1StringView("': ") + QLatin1StringView(expected));
        return false;
    case Lookup::Absent:
        return true;
    case Lookup::NoValue:
        return false;
    }
    return false;
}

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

const std::initializer_list<const char *> kOptions = {"--input", "--speed", "--delay"};

int run(int argc, const char *const *argv)
{
    reportLine("Checking input,..");
    const QStringList arguments = commandArguments(argc, argv, kOptions);
    if (arguments.size() != 3 && arguments.size() != 5 && arguments.size() != 7) {
        printUsage();
        std::cerr << "Wrong length: " << arguments.size() << std::endl;
        return -1;
    }

    QString path;
    switch (lookUpOption(arguments, QStringLiteral("--input"), &path)) {
    case Lookup::Absent:
        reportLine("No '--input' specified!");
        printUsage();
        return -1;
    case Lookup::NoValue:
        return -1;
    case Lookup::Found:
        break;
    }
    if (!refuseUnknownOptions(arguments, kOptions))
        return -1;
    DecodedText input;
    if (!cleanCheckAndLoad(path, QLatin1StringView("Input: "), &input))
        return -1;

    double speed = 1.0;
    if (!readOption(arguments, QStringLiteral("--speed"), readSpeed,
                    "give a number above 0, such as 1.04271, or a ratio such as 25/23.976", &speed))
        return -1;
    std::cerr << "Speed: " << speed << std::endl;
    double delayMs = 0.0;
    if (!readOption(arguments, QStringLiteral("--delay"), readDelay,
                    "give a number of milliseconds, such as -1500, of seconds, such as 1.5s, or a clock time "
                    "such as 00:00:01,500",
                    &delayMs))
        return -1;
    std::cerr << "Delay: " << delayMs << std::endl;

    RetimeJob job{path, std::move(input.text), delayMs, speed, input.encoding, std::move(input.trailingBytes)};
    return retimeByFileType(job) ? 0 : -1;
}

} // namespace

void printUsage()
{
    reportLine("Welcome to 'Tempograft'!!");
    reportLine(" written by Orvane");
    reportLine("tgshift --input \"Path to subtitle file\" --speed factor --delay delayMs");
}

int runTgshift(int argc, const char *const *argv)
{
    return runCommand({"tgshift", printHelp, run}, argc, argv);
}
