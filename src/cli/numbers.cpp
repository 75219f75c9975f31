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
