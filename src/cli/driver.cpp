#include "cli/driver.h"

#include "cli/input.h"
#include "cli/numbers.h"
#include "retime_job/console.h"
#include "retime_job/retime_job.h"

#include <QStringList>

#include <iostream>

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
// (after the report) when its name is the last argument.
bool readOption(const QStringList &arguments, const QString &name, double (*read)(const QString &),
                double *value)
{
    QString text;
    switch (lookUpOption(arguments, name, &text)) {
    case Lookup::Found:
        *value = read(text);
        return true;
    case Lookup::Absent:
        return true;
    case Lookup::NoValue:
        return false;
    }
    return false;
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
    reportLine("Checking input,..");
    if (argc != 3 && argc != 5 && argc != 7) {
        printUsage();
        std::cerr << "Wrong length: " << argc << std::endl;
        return -1;
    }
    QStringList arguments;
    arguments.reserve(argc);
    // Decoded as the system decodes file names, so that a path names the
    // same file and is shown as typed.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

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
    cleanPath(path);
    if (!hasSupportedExtension(path) || !inputFileExists(path))
        return -1;
    reportLine(QLatin1StringView("Input: ") + path);
    TextEncoding encoding = TextEncoding::EightBit;
    QString text = loadText(path, &encoding);
    if (text.isEmpty()) {
        reportLine("File is empty,.. nothing to do,..");
        return -1;
    }

    double speed = 1.0;
    if (!readOption(arguments, QStringLiteral("--speed"), readSpeed, &speed))
        return -1;
    std::cerr << "Speed: " << speed << std::endl;
    double delayMs = 0.0;
    if (!readOption(arguments, QStringLiteral("--delay"), readNumber, &delayMs))
        return -1;
    std::cerr << "Delay: " << delayMs << std::endl;

    RetimeJob job(path, std::move(text), delayMs, speed, encoding);
    return job.retimeByFileType() ? 0 : -1;
}
