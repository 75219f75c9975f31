/*
 * Turns a command's argv into a list of arguments, with a parallel flag marking each one that is
 * the value right after an option. The constructor also splits "--name=value" and expands short
 * names. Lookups find an option's value either as the first argument equal to its name or only at
 * option positions, as looksUpByName chooses. The checks (count, shape, unknown options, missing
 * values) write their lines through reportLine and most also call printUsage. They return false so
 * the caller stops. The usage and help texts and the "Did you mean" hint are built from the same
 * option table, in its order.
 */
#include "cli/arguments.h"

#include "cli/edit_distance.h"
#include "cli/numbers.h"
#include "helpers/console.h"
#include "helpers/file_name.h"

#include <algorithm>

namespace {

// What a number option's refusal says is expected.
const char *expectedValue(ValueKind kind)
{
    // Only the number kinds have a hint; the other kinds break out to the empty string below.
    switch (kind) {
    case ValueKind::Speed:
        return "give a number above 0, such as 1.04271, or a ratio such as 25/23.976";
    case ValueKind::Delay:
        return "give a number of milliseconds, such as -1500, of seconds, such as 1.5s, or a clock time such as "
               "00:00:01,500";
    case ValueKind::FrameRate:
        return "give a number of frames a second above 0, such as 23.976, or a ratio such as 24000/1001";
    case ValueKind::Path:
    case ValueKind::StreamNumber:
    case ValueKind::Format:
    case ValueKind::Flag:
        break;
    }
    return "";
}

// A typo of an option name is this many edits from it at most: one or two
// slips of the fingers, while the shortest names ("--speed", "--delay")
// stay three or more apart from each other.
constexpr int kMostTypoEdits = 2;
// A start of a name this long names it ("--ref" for "--reference").
constexpr qsizetype kShortestStart = 5;

} // namespace

namespace {

// An option as the usage shows it: "--input FILE", "--quiet".
QString withValue(const Option &option)
{
    QString text = QLatin1StringView(option.name);
    if (option.kind != ValueKind::Flag)
        text += u' ' + QLatin1StringView(option.valueName);
    return text;
}

// The usage's lines are cut before this column.
constexpr qsizetype kUsageWidth = 80;

} // namespace

QString usageText(const CommandLineRules &rules)
{
    // An optional option is shown in brackets. A repeatable one gets a second word, such as
    // "[--input FILE ...]".
    QStringList words;
    for (const Option &option : rules.options) {
        const QString shown = withValue(option);
        words.append(option.required ? shown : u'[' + shown + u']');
        if (option.repeatable)
            words.append(u'[' + shown + QLatin1StringView(" ...]"));
    }
    // Continuation lines are indented by the program's name plus one space, so they start under
    // the first option. For "tgsync", that is 7 spaces.
    const QString indent(QLatin1StringView(rules.program).size() + 1, u' ');
    QString text = QLatin1StringView(rules.program);
    qsizetype lineStart = 0;
    for (const QString &word : words) {
        // A word wraps when the space and the word would pass 80 columns, but only if the line
        // already holds more than its indent. A word wider than the line then stays on its own
        // line instead of leaving an empty one. For example, at length 75, " [--fps RATE]" would
        // reach 88, so it wraps.
        if (text.size() - lineStart + 1 + word.size() > kUsageWidth && text.size() - lineStart > indent.size()) {
            text += u'\n';
            lineStart = text.size();
            text += indent + word;
        } else {
            text += u' ' + word;
        }
    }
    return text + u'\n';
}

QString optionHelp(const CommandLineRules &rules)
{
    QString text;
    for (const Option &option : rules.options) {
        // Without a short name, four spaces stand in for "-x, " so the long names line up.
        const QString name = (option.shortName ? QStringLiteral("-%1, ").arg(QLatin1Char(option.shortName))
                                               : QStringLiteral("    "))
                + withValue(option);
        // A field width of -22 left-aligns the name and pads it on the right, so every help text
        // starts in the same column.
        text += QStringLiteral("  %1  %2\n").arg(name, -22).arg(QLatin1StringView(option.help));
    }
    // --help and --version are not in the table, so their lines are added here by hand.
    text += QStringLiteral("  %1  this text\n").arg(QStringLiteral("-h, --help"), -22);
    text += QStringLiteral("  %1  the version\n").arg(QStringLiteral("    --version"), -22);
    return text;
}

QString closestOption(const CommandLineRules &rules, QStringView argument)
{
    // Only "--" arguments get a suggestion; a mistyped single-dash name gets none.
    if (!argument.startsWith(u"--"))
        return QString();
    for (const Option &option : rules.options) {
        const QLatin1StringView name(option.name);
        // A start of at least 5 characters wins first, in table order, before any edit count. For
        // example, "--ref" gives "--reference".
        if (argument.size() >= kShortestStart && name.startsWith(argument))
            return name;
    }
    const Option *best = nullptr;
    // Starting at 3 keeps only options within 2 edits. The strict < keeps the earliest option in
    // the table when two are equally close.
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
    // Only a two-character argument beginning with '-' can be a short name. "-" alone, the
    // standard stream, is one character and stays as it is.
    if (argument.size() != 2 || argument[0] != u'-')
        return argument;
    for (const Option &option : rules.options) {
        // Options with shortName 0 never match here.
        if (option.shortName && argument[1] == QLatin1Char(option.shortName))
            return QLatin1StringView(option.name);
    }
    return argument;
}

} // namespace

CommandLine::CommandLine(const CommandLineRules &rules, int argc, const char *const *argv) : m_rules(rules)
{
    // Each "--name=value" becomes two entries, so 2 * argc is the most that can be stored.
    m_arguments.reserve(qsizetype(2) * argc);
    m_isValue.reserve(std::size_t(2) * std::size_t(argc));
    bool isValue = false;
    for (int i = 0; i < argc; ++i) {
        QString argument = decodedName(argv[i]);
        // The program's name and any value right after an option are stored as given. So "--delay
        // -1500" keeps "-1500", and a value "-i" is not renamed.
        if (i > 0 && !isValue) {
            const qsizetype equals = argument.indexOf(u'=');
            // "--=x" names nothing, and stays one argument.
            if (argument.startsWith(u"--") && equals > 2) {
                m_arguments.append(argument.first(equals));
                m_arguments.append(argument.sliced(equals + 1));
                // The name part stands at an option position.
                m_isValue.push_back(false);
                // The value of a known option; a word of its own otherwise (after a flag too).
                const Option *const named = optionNamed(m_arguments.at(m_arguments.size() - 2));
                // The part after '=' counts as a value only for a known option that takes one.
                // "--quiet=1" or "--bogus=x" leaves a word that checkShape reports as stray.
                m_isValue.push_back(named && named->kind != ValueKind::Flag);
                // The value came inside this argument, so the next argument is back at an option
                // position.
                isValue = false;
                continue;
            }
            argument = longName(rules, argument);
        }
        m_arguments.append(argument);
        m_isValue.push_back(isValue);
        const Option *const option = i > 0 && !isValue ? optionNamed(argument) : nullptr;
        // The next argument is a value only after a known option that takes one. An unknown option
        // does not claim the word after it.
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
    const QLatin1StringView wanted(name);
    // By name, the first equal argument counts even when it is another option's value. The index
    // after it is returned, which equals size() when it is last.
    if (m_rules.looksUpByName) {
        const qsizetype at = m_arguments.indexOf(wanted);
        return at < 0 ? -1 : at + 1;
    }
    // Index 0 is the program's name. Only arguments at option positions are matched.
    for (qsizetype i = 1; i < m_arguments.size(); ++i) {
        if (!m_isValue[std::size_t(i)] && m_arguments.at(i) == wanted)
            return i + 1;
    }
    return -1;
}

bool CommandLine::has(const char *name) const
{
    const qsizetype at = valueIndex(name);
    const Option *const option = optionNamed(QLatin1StringView(name));
    // A flag needs no argument after it. A valued option also needs its value inside the list.
    if (option && option->kind == ValueKind::Flag)
        return at > 0;
    return at > 0 && at < m_arguments.size();
}

// least is the program plus 2 for each required valued option; most is the program plus 2 for each
// valued option. Each flag present anywhere is subtracted once, however often it appears. For
// example, with a required --input and an optional --speed and --delay, least is 3 and most is 7.
// "tgshift --input a --speed" has 4, an odd distance from 3, so it is refused.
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
        least += option.required ? 2 : 0;
        most += 2;
    }
    const qsizetype valued = count - flags;
    // The parity test requires an even count above least, that is, whole name-value pairs.
    if (valued >= least && valued <= most && (valued - least) % 2 == 0)
        return true;
    m_rules.printUsage();
    reportLine(QStringLiteral("Wrong length: %1").arg(count));
    return false;
}

bool CommandLine::isUnknownOption(qsizetype at) const
{
    const QString &argument = m_arguments.at(at);
    // Anything not beginning with '-' is never unknown, and neither is a table option. "-" itself
    // counts as unknown here, which checkShape allows for.
    if (!argument.startsWith(u'-') || optionNamed(argument))
        return false;
    // Positionally, a dash argument is unknown unless it is marked as a value.
    if (!m_rules.looksUpByName)
        return !m_isValue[std::size_t(at)];
    // By name, whatever the argument before it is.
    const Option *const before = optionNamed(m_arguments.at(at - 1));
    // Callers pass at >= 1, so at - 1 is always a valid index. An argument after a valued option
    // is its value, as with "--delay -1500".
    return !before || before->kind == ValueKind::Flag;
}

void CommandLine::reportUnknownOption(qsizetype at) const
{
    QString names;
    const std::vector<Option> &options = m_rules.options;
    for (std::size_t k = 0; k < options.size(); ++k) {
        // The last name is joined with " and ", the others with ", ", as in "--a, --b and --c".
        if (k > 0)
            names += k + 1 == options.size() ? QLatin1StringView(" and ") : QLatin1StringView(", ");
        names += QLatin1StringView(options[k].name);
    }
    reportLine(QLatin1StringView("Unknown option '") + m_arguments.at(at) + QLatin1StringView("': the options are ")
               + names);
    const QString closest = closestOption(m_rules, m_arguments.at(at));
    if (!closest.isEmpty())
        reportLine(QLatin1StringView("Did you mean ") + closest + u'?');
}

void CommandLine::reportNoValue(const char *name) const
{
    reportLine(QLatin1StringView("No value given after '") + QLatin1StringView(name) + QLatin1StringView("'!"));
    m_rules.printUsage();
}

bool CommandLine::checkShape() const
{
    for (qsizetype i = 1; i < m_arguments.size(); ++i) {
        const QString &argument = m_arguments.at(i);
        // Values are skipped, since they may begin with '-'.
        if (m_isValue[std::size_t(i)])
            continue;
        if (const Option *const option = optionNamed(argument)) {
            // A valued option standing last has nothing to read.
            if (option->kind != ValueKind::Flag && i + 1 == m_arguments.size()) {
                reportNoValue(option->name);
                return false;
            }
            continue;
        }
        // "-" is kept out of the unknown branch, so it is reported as a bare file or a stray word
        // instead.
        if (isUnknownOption(i) && argument != u"-") {
            reportUnknownOption(i);
        } else if (m_rules.isBareFile && m_rules.isBareFile(argument)) {
            const Option *const bare = optionNamed(QLatin1StringView(m_rules.bareFileOption));
            // The hint uses the short spelling, such as "-i", when the option has one.
            const QString spelled = bare && bare->shortName ? QStringLiteral("-%1").arg(QLatin1Char(bare->shortName))
                                                            : QString(QLatin1StringView(m_rules.bareFileOption));
            reportLine(QLatin1StringView("Stray argument '") + argument + QLatin1StringView("': give it as ") + spelled
                       + u' ' + argument);
        } else {
            reportLine(QLatin1StringView("Stray argument '") + argument
                       + QLatin1StringView("': it follows no option that takes a value"));
        }
        // Every one of the three reports ends with the usage and stops at the first bad argument.
        m_rules.printUsage();
        return false;
    }
    return true;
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
    // The name was given last with nothing after it. Without noValueReported, this is reported as
    // missing instead.
    if (at > 0 && noValueReported) {
        reportNoValue(name);
    } else {
        reportMissing(name);
    }
    return false;
}

bool CommandLine::optionalValue(const char *name, QString *value) const
{
    const qsizetype at = valueIndex(name);
    // When absent, *value is left untouched, so the caller's default stands.
    if (at < 0)
        return true;
    if (at >= m_arguments.size()) {
        reportNoValue(name);
        return false;
    }
    *value = m_arguments.at(at);
    return true;
}

QStringList CommandLine::values(const char *name) const
{
    QStringList found;
    // Stopping at i + 1 < size skips a final name with no value. Matching is by position, whatever
    // looksUpByName says.
    for (qsizetype i = 1; i + 1 < m_arguments.size(); ++i) {
        if (m_arguments.at(i) == QLatin1StringView(name) && !m_isValue[std::size_t(i)])
            found.append(m_arguments.at(i + 1));
    }
    return found;
}

bool CommandLine::readNumber(const char *name, double *value) const
{
    QString text;
    // After optionalValue succeeds, has() is false only when the option is absent.
    if (!optionalValue(name, &text))
        return false; // named last, with nothing after it
    if (!has(name))
        return true; // not given: the default stands
    const Option *const option = optionNamed(QLatin1StringView(name));
    // Delay is read by readDelay; Speed and FrameRate are both read by readSpeed.
    if (option->kind == ValueKind::Delay ? readDelay(text, value) : readSpeed(text, value))
        return true;
    // name + 2 drops the leading "--", so "--speed" is shown as "speed".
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
    // A name given last reads as an empty value, which toInt refuses, so it is reported as the bad
    // stream ''.
    const QString value = at < m_arguments.size() ? m_arguments.at(at) : QString();
    const int number = value.toInt(&ok);
    // 0 is accepted and negatives are refused.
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
    // Only the first unknown option is reported.
    for (qsizetype i = 1; i < m_arguments.size(); ++i) {
        if (isUnknownOption(i)) {
            reportUnknownOption(i);
            return false;
        }
    }
    return true;
}
