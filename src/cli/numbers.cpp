#include "cli/numbers.h"

#include <QLocale>

#include <cmath>

double readNumber(const QString &text)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = locale.toDouble(text, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(c.numberOptions() | QLocale::RejectGroupSeparator);
        value = c.toDouble(text, &ok);
    }
    return ok && std::isfinite(value) ? value : 0.0;
}

double readSpeed(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return readNumber(text);
    const double divisor = readNumber(text.sliced(slash + 1));
    if (divisor == 0)
        return 0.0;
    const double speed = readNumber(text.first(slash)) / divisor;
    return std::isfinite(speed) ? speed : 0.0;
}
