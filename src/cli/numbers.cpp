#include "cli/numbers.h"

#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <QLocale>

#include <cmath>

bool readNumber(const QString &text, double *value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    double read = locale.toDouble(text, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(c.numberOptions() | QLocale::RejectGroupSeparator);
        read = c.toDouble(text, &ok);
    }
    if (!ok || !std::isfinite(read))
        return false;
    *value = read;
    return true;
}

bool readSpeed(const QString &text, double *speed)
{
    double value = 0;
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) {
        if (!readNumber(text, &value))
            return false;
    } else {
        double dividend = 0;
        double divisor = 0;
        if (!readNumber(text.first(slash), &dividend) || !readNumber(text.sliced(slash + 1), &divisor)
            || divisor == 0)
            return false;
        value = dividend / divisor;
    }
    if (!std::isfinite(value) || !(value > 0))
        return false;
    *speed = value;
    return true;
}

bool readDelay(const QString &text, double *delayMs)
{
    if (!text.contains(u':'))
        return readNumber(text, delayMs);
    QStringView clock = trimmedView(text);
    double sign = 1;
    if (clock.startsWith(u'-') || clock.startsWith(u'+')) {
        sign = clock.startsWith(u'-') ? -1 : 1;
        clock = clock.sliced(1);
    }
    double seconds = 0;
    if (!readTimestamp(clock, &seconds))
        return false;
    *delayMs = sign * std::round(seconds * 1000.0); // whole milliseconds, as read
    return true;
}
