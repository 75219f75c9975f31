#include "cli/arguments.h"

#include "helpers/console.h"

#include <algorithm>

namespace {

bool isOption(const QString &argument, std::initializer_list<const char *> options)
{
    return std::any_of(options.begin(), options.end(),
                       [&](const char *option) { return argument == QLatin1StringView(option); });
}

} // namespace

QStringList commandArguments(int argc, const char *const *argv, std::initializer_list<const char *> options)
{
    QStringList arguments;
    arguments.reserve(2 * argc);
    bool isValue = false;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = argument.indexOf(u'=');
        // "--=x" names nothing, and stays one argument.
        if (i > 0 && !isValue && argument.startsWith(u"--") && equals > 2) {
            arguments.append(argument.first(equals));
            arguments.append(argument.sliced(equals + 1));
            isValue = false;
            continue;
        }
        arguments.append(argument);
        isValue = i > 0 && isOption(argument, options);
    }
    return arguments;
}

bool refuseUnknownOptions(const QStringList &arguments, std::initializer_list<const char *> options)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(u'-') || isOption(argument, options) || isOption(arguments.at(i - 1), options))
            continue;
        QString names;
        for (const char *const *option = options.begin(); option != options.end(); ++option) {
            if (option != options.begin())
                names += option + 1 == options.end() ? QLatin1StringView(" and ") : QLatin1StringView(", ");
            names += QLatin1StringView(*option);
        }
        reportLine(QLatin1StringView("Unknown option '") + argument + QLatin1StringView("': the options are ")
                   + names);
        return false;
    }
    return true;
}
