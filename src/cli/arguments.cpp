#include "cli/arguments.h"

#include "cli/numbers.h"
#include "helpers/console.h"

#include <iostream>

namespace {

void printTgshiftUsage()
{
    reportLine("Welcome to 'Tempograft'!!");
    reportLine(" written by Orvane");
    reportLine("tgshift --input \"Path to subtitle file\" --speed factor --delay delayMs");
}

void printTgsyncUsage()
{
    reportLine("tgsync --reference \"correctly timed subtitle file or film\" --input \"subtitle file to correct\" "
               "[--audio-stream N]");
}

// What a number option's refusal says is expected.
const char *expectedValue(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Speed:
        return "give a number above 0, such as 1.04271, or a ratio such as 25/23.976";
    case ValueKind::Delay:
        return "give a number of milliseconds, such as -1500, of seconds, such as 1.5s, or a clock time such as "
               "00:00:01,500";
    case ValueKind::Path:
    case ValueKind::StreamNumber:
        break;
    }
    return "";
}

} // namespace

const CommandLineRules &tgshiftRules()
{
    static const CommandLineRules kRules{{{"--input", ValueKind::Path, true},
                                          {"--speed", ValueKind::Speed, false},
                                          {"--delay", ValueKind::Delay, false}},
                                         false,
                                         printTgshiftUsage};
    return kRules;
}

const CommandLineRules &tgsyncRules()
{
    static const CommandLineRules kRules{{{"--reference", ValueKind::Path, true},
                                          {"--input", ValueKind::Path, true},
                                          {"--audio-stream", ValueKind::StreamNumber, false}},
                                         true,
                                         printTgsyncUsage};
    return kRules;
}

CommandLine::CommandLine(const CommandLineRules &rules, int argc, const char *const *argv) : m_rules(rules)
{
    m_arguments.reserve(2 * argc);
    bool isValue = false;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = argument.indexOf(u'=');
        // "--=x" names nothing, and stays one argument.
        if (i > 0 && !isValue && argument.startsWith(u"--") && equals > 2) {
            m_arguments.append(argument.first(equals));
            m_arguments.append(argument.sliced(equals + 1));
            isValue = false;
            continue;
        }
        m_arguments.append(argument);
        isValue = i > 0 && optionNamed(argument);
    }
}

const Option *CommandLine::optionNamed(const QString &argument) const
{
    for (const Option &option : m_rules.options) {
        if (argument == QLatin1StringView(option.name))
            return &option;
    }
    return nullptr;
}

qsizetype CommandLine::valueIndex(const char *name) const
{
    const qsizetype at = m_arguments.indexOf(QLatin1StringView(name));
    return at < 0 ? -1 : at + 1;
}

bool CommandLine::has(const char *name) const
{
    const qsizetype at = valueIndex(name);
    return at > 0 && at < m_arguments.size();
}

bool CommandLine::checkCount() const
{
    const qsizetype count = m_arguments.size();
    qsizetype least = 1;
    qsizetype most = 1;
    for (const Option &option : m_rules.options) {
        const bool counted = option.required || (m_rules.countsGivenOptions && valueIndex(option.name) > 0);
        least += counted ? 2 : 0;
        most += counted || !m_rules.countsGivenOptions ? 2 : 0;
    }
    if (m_rules.countsGivenOptions)
        most = least;
    if (count >= least && count <= most && (count - least) % 2 == 0)
        return true;
    m_rules.printUsage();
    std::cerr << "Wrong length: " << count << std::endl;
    return false;
}

bool CommandLine::requiredValue(const char *name, QString *value, bool noValueReported) const
{
    const qsizetype at = valueIndex(name);
    if (at > 0 && at < m_arguments.size()) {
        *value = m_arguments.at(at);
        return true;
    }
    if (at > 0 && noValueReported)
        reportLine(QLatin1StringView("No value given after '") + QLatin1StringView(name) + QLatin1StringView("'!"));
    else
        reportLine(QLatin1StringView("No '") + QLatin1StringView(name) + QLatin1StringView("' specified!"));
    m_rules.printUsage();
    return false;
}

bool CommandLine::readNumber(const char *name, double *value) const
{
    const qsizetype at = valueIndex(name);
    if (at < 0)
        return true;
    if (at >= m_arguments.size()) {
        reportLine(QLatin1StringView("No value given after '") + QLatin1StringView(name) + QLatin1StringView("'!"));
        m_rules.printUsage();
        return false;
    }
    const Option *const option = optionNamed(m_arguments.at(at - 1));
    const QString &text = m_arguments.at(at);
    if (option->kind == ValueKind::Speed ? readSpeed(text, value) : readDelay(text, value))
        return true;
    reportLine(QLatin1StringView("Can't use ") + QLatin1StringView(name + 2) + QLatin1StringView(" '") + text
               + QLatin1StringView("': ") + QLatin1StringView(expectedValue(option->kind)));
    return false;
}

bool CommandLine::readStream(const char *name, int *stream) const
{
    const qsizetype at = valueIndex(name);
    if (at < 0)
        return true;
    bool ok = false;
    const QString value = at < m_arguments.size() ? m_arguments.at(at) : QString();
    const int number = value.toInt(&ok);
    if (!ok || number < 0) {
        reportLine(QLatin1StringView("Bad stream number '") + value + QLatin1StringView("' for ")
                   + QLatin1StringView(name) + u'!');
        return false;
    }
    *stream = number;
    return true;
}

bool CommandLine::refuseUnknownOptions() const
{
    for (qsizetype i = 1; i < m_arguments.size(); ++i) {
        const QString &argument = m_arguments.at(i);
        if (!argument.startsWith(u'-') || optionNamed(argument) || optionNamed(m_arguments.at(i - 1)))
            continue;
        QString names;
        const std::vector<Option> &options = m_rules.options;
        for (std::size_t k = 0; k < options.size(); ++k) {
            if (k > 0)
                names += k + 1 == options.size() ? QLatin1StringView(" and ") : QLatin1StringView(", ");
            names += QLatin1StringView(options[k].name);
        }
        reportLine(QLatin1StringView("Unknown option '") + argument + QLatin1StringView("': the options are ")
                   + names);
        return false;
    }
    return true;
}
