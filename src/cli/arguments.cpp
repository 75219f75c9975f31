#include "cli/arguments.h"

#include "cli/numbers.h"
#include "formats/formats.h"
#include "helpers/console.h"
#include "helpers/file_name.h"

#include <algorithm>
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
    case ValueKind::Format:
    case ValueKind::Flag:
        break;
    }
    return "";
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from a
// to b.
int editDistance(QStringView a, QStringView b)
{
    std::vector<std::vector<int>> d(std::size_t(a.size() + 1), std::vector<int>(std::size_t(b.size() + 1)));
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[std::size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const auto at = [&](qsizetype x, qsizetype y) { return d[std::size_t(x)][std::size_t(y)]; };
            int best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, at(i - 2, j - 2) + 1);
            d[std::size_t(i)][std::size_t(j)] = best;
        }
    }
    return d[std::size_t(a.size())][std::size_t(b.size())];
}

// A typo of an option name is this many edits from it at most: one or two
// slips of the fingers, while the shortest names ("--speed", "--delay")
// stay three or more apart from each other.
constexpr int kMostTypoEdits = 2;
// A start of a name this long names it ("--ref" for "--reference").
constexpr qsizetype kShortestStart = 5;

} // namespace

const CommandLineRules &tgshiftRules()
{
    static const CommandLineRules kRules{
            {{"--input", 'i', ValueKind::Path, true, false, "the subtitle file (required); - for standard input"},
             {"--speed", 's', ValueKind::Speed, false, false,
              "a factor above 0 (default 1), or a ratio such as 25/23.976"},
             {"--delay", 'd', ValueKind::Delay, false, false,
              "milliseconds (default 0), seconds such as 2.5s, or a clock time such as -00:00:01,500"},
             {"--output", 'o', ValueKind::Path, false, false,
              "where to write (default NAME_adjusted.EXT beside the input); - for standard output"},
             {"--format", 'f', ValueKind::Format, false, false,
              "the format of standard input, by its extension (srt, ass, ...)"},
             {"--quiet", 'q', ValueKind::Flag, false, false, "report only errors"}},
            false,
            printTgshiftUsage};
    return kRules;
}

const CommandLineRules &tgsyncRules()
{
    static const CommandLineRules kRules{
            {{"--reference", 'r', ValueKind::Path, true, false,
              "a correctly timed subtitle of the same film, or the film itself"},
             {"--input", 'i', ValueKind::Path, true, true,
              "the subtitle file to correct (required); give it again for more files"},
             {"--output", 'o', ValueKind::Path, false, false,
              "where to write (default NAME_adjusted.EXT beside the input); - for standard output"},
             {"--stream", 0, ValueKind::StreamNumber, false, false,
              "the film's stream to sync to: an audio stream, or a text subtitle stream"},
             {"--audio-stream", 0, ValueKind::StreamNumber, false, false,
              "the film's audio stream to listen to (default: the one it marks as default)"},
             {"--plot", 0, ValueKind::Path, false, false,
              "draw the sync as an SVG picture into FILE, for a refused run too; - for standard output"},
             {"--quiet", 'q', ValueKind::Flag, false, false, "report only errors, the match and the parts"}},
            true,
            printTgsyncUsage};
    return kRules;
}

QString optionHelp(const CommandLineRules &rules)
{
    QString text;
    for (const Option &option : rules.options) {
        QString name = option.shortName ? QStringLiteral("-%1, ").arg(QLatin1Char(option.shortName))
                                        : QStringLiteral("    ");
        name += QLatin1StringView(option.name);
        switch (option.kind) {
        case ValueKind::Path:
            name += QLatin1StringView(" FILE");
            break;
        case ValueKind::Speed:
            name += QLatin1StringView(" S");
            break;
        case ValueKind::Delay:
            name += QLatin1StringView(" D");
            break;
        case ValueKind::StreamNumber:
            name += QLatin1StringView(" N");
            break;
        case ValueKind::Format:
            name += QLatin1StringView(" EXT");
            break;
        case ValueKind::Flag:
            break;
        }
        text += QStringLiteral("  %1  %2\n").arg(name, -22).arg(QLatin1StringView(option.help));
    }
    text += QStringLiteral("  %1  this text\n").arg(QStringLiteral("-h, --help"), -22);
    text += QStringLiteral("  %1  the version\n").arg(QStringLiteral("    --version"), -22);
    return text;
}

QString closestOption(const CommandLineRules &rules, QStringView argument)
{
    if (!argument.startsWith(u"--"))
        return QString();
    for (const Option &option : rules.options) {
        const QLatin1StringView name(option.name);
        if (argument.size() >= kShortestStart && name.startsWith(argument))
            return name;
    }
    const Option *best = nullptr;
    int bestEdits = kMostTypoEdits + 1;
    for (const Option &option : rules.options) {
        const int edits = editDistance(argument, QString(QLatin1StringView(option.name)));
        if (edits < bestEdits) {
            best = &option;
            bestEdits = edits;
        }
    }
    return best ? QString(QLatin1StringView(best->name)) : QString();
}

namespace {

// The long name a short one ("-i") stands for, or the argument as it is.
QString longName(const CommandLineRules &rules, const QString &argument)
{
    if (argument.size() != 2 || argument[0] != u'-')
        return argument;
    for (const Option &option : rules.options) {
        if (option.shortName && argument[1] == QLatin1Char(option.shortName))
            return QLatin1StringView(option.name);
    }
    return argument;
}

} // namespace

CommandLine::CommandLine(const CommandLineRules &rules, int argc, const char *const *argv) : m_rules(rules)
{
    m_arguments.reserve(qsizetype(2) * argc);
    bool isValue = false;
    for (int i = 0; i < argc; ++i) {
        QString argument = decodedName(argv[i]);
        if (i > 0 && !isValue) {
            const qsizetype equals = argument.indexOf(u'=');
            // "--=x" names nothing, and stays one argument.
            if (argument.startsWith(u"--") && equals > 2) {
                m_arguments.append(argument.first(equals));
                m_arguments.append(argument.sliced(equals + 1));
                isValue = false;
                continue;
            }
            argument = longName(rules, argument);
        }
        m_arguments.append(argument);
        const Option *const option = i > 0 && !isValue ? optionNamed(argument) : nullptr;
        isValue = option && option->kind != ValueKind::Flag;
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
    const Option *const option = optionNamed(QLatin1StringView(name));
    if (option && option->kind == ValueKind::Flag)
        return at > 0;
    return at > 0 && at < m_arguments.size();
}

bool CommandLine::checkCount() const
{
    const qsizetype count = m_arguments.size();
    qsizetype least = 1;
    qsizetype most = 1;
    qsizetype flags = 0;
    for (const Option &option : m_rules.options) {
        if (option.kind == ValueKind::Flag) {
            flags += m_arguments.contains(QLatin1StringView(option.name)) ? 1 : 0;
            continue;
        }
        const qsizetype given = m_rules.countsGivenOptions && option.repeatable
                ? m_arguments.count(QLatin1StringView(option.name))
                : (valueIndex(option.name) > 0 ? 1 : 0);
        const qsizetype counted = m_rules.countsGivenOptions ? std::max<qsizetype>(given, option.required ? 1 : 0)
                                                             : (option.required ? 1 : 0);
        least += 2 * counted;
        most += m_rules.countsGivenOptions ? 2 * counted : 2;
    }
    const qsizetype valued = count - flags;
    if (valued >= least && valued <= most && (valued - least) % 2 == 0)
        return true;
    m_rules.printUsage();
    std::cerr << "Wrong length: " << count << std::endl;
    return false;
}

bool CommandLine::isUnknownOption(qsizetype at) const
{
    const QString &argument = m_arguments.at(at);
    if (!argument.startsWith(u'-') || optionNamed(argument))
        return false;
    const Option *const before = optionNamed(m_arguments.at(at - 1));
    return !before || before->kind == ValueKind::Flag;
}

void CommandLine::reportMissing(const char *name) const
{
    reportLine(QLatin1StringView("No '") + QLatin1StringView(name) + QLatin1StringView("' specified!"));
    // The option may be there, mistyped.
    for (qsizetype i = 1; i < m_arguments.size(); ++i) {
        if (isUnknownOption(i) && closestOption(m_rules, m_arguments.at(i)) == QLatin1StringView(name)) {
            reportLine(QLatin1StringView("Did you mean ") + QLatin1StringView(name) + u'?');
            break;
        }
    }
    m_rules.printUsage();
}

bool CommandLine::requiredValue(const char *name, QString *value, bool noValueReported) const
{
    const qsizetype at = valueIndex(name);
    if (at > 0 && at < m_arguments.size()) {
        *value = m_arguments.at(at);
        return true;
    }
    if (at > 0 && noValueReported) {
        reportLine(QLatin1StringView("No value given after '") + QLatin1StringView(name) + QLatin1StringView("'!"));
        m_rules.printUsage();
    } else {
        reportMissing(name);
    }
    return false;
}

bool CommandLine::optionalValue(const char *name, QString *value) const
{
    const qsizetype at = valueIndex(name);
    if (at < 0)
        return true;
    if (at >= m_arguments.size()) {
        reportLine(QLatin1StringView("No value given after '") + QLatin1StringView(name) + QLatin1StringView("'!"));
        m_rules.printUsage();
        return false;
    }
    *value = m_arguments.at(at);
    return true;
}

QStringList CommandLine::values(const char *name) const
{
    QStringList found;
    for (qsizetype i = 1; i + 1 < m_arguments.size(); ++i) {
        const Option *const before = optionNamed(m_arguments.at(i - 1));
        const bool isValue = before && before->kind != ValueKind::Flag;
        if (m_arguments.at(i) == QLatin1StringView(name) && !isValue) {
            found.append(m_arguments.at(i + 1));
            ++i;
        }
    }
    return found;
}

bool CommandLine::readNumber(const char *name, double *value) const
{
    QString text;
    if (!optionalValue(name, &text))
        return false; // named last, with nothing after it
    if (!has(name))
        return true; // not given: the default stands
    const Option *const option = optionNamed(QLatin1StringView(name));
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
        if (!isUnknownOption(i))
            continue;
        QString names;
        const std::vector<Option> &options = m_rules.options;
        for (std::size_t k = 0; k < options.size(); ++k) {
            if (k > 0)
                names += k + 1 == options.size() ? QLatin1StringView(" and ") : QLatin1StringView(", ");
            names += QLatin1StringView(options[k].name);
        }
        reportLine(QLatin1StringView("Unknown option '") + m_arguments.at(i) + QLatin1StringView("': the options are ")
                   + names);
        const QString closest = closestOption(m_rules, m_arguments.at(i));
        if (!closest.isEmpty())
            reportLine(QLatin1StringView("Did you mean ") + closest + u'?');
        return false;
    }
    return true;
}
