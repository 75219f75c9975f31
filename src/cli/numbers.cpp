/*
 * Turns command-line text into the numbers the commands take: plain decimals, speeds given as
 * factors or ratios, and delays in milliseconds from plain numbers, unit suffixes or clock times.
 * readNumber underlies readSpeed and the plain and unit forms of readDelay, trying the user's
 * locale before the C locale. Each reader writes its output only once every check has passed, so a
 * refused text leaves the caller's value as it was.
 */
#include "cli/numbers.h"

#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <cmath>

bool readNumber(const QString &text, double *value)
{
    QLocale locale;
    // Group separators are refused so that, in a locale whose separator is '.', text such as 1.500
    // fails here and the C locale then reads it as 1.5 rather than 1500.
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    double read = locale.toDouble(text, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(c.numberOptions() | QLocale::RejectGroupSeparator);
        read = c.toDouble(text, &ok);
    }
    // Infinities and NaN are refused, so callers only ever receive finite values.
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
        // Both sides go through readNumber, and a zero divisor is refused before dividing;
        // 25/23.976 gives about 1.0427.
        if (!readNumber(text.first(slash), &dividend) || !readNumber(text.sliced(slash + 1), &divisor)
            || divisor == 0)
            return false;
        value = dividend / divisor;
    }
    // Besides NaN, this refuses zero and negative speeds such as -2 or 0/5.
    if (!std::isfinite(value) || !(value > 0))
        return false;
    *speed = value;
    return true;
}

namespace {

// Milliseconds from seconds, as exactly as if the milliseconds had been
// typed: the shortest decimal that reads back as the seconds, with its
// exponent raised by three, read again. (0.5005 * 1000 is 500.4999..., which
// would round a half down.)
double secondsToMilliseconds(double seconds)
{
    char text[48];
    // Gives the shortest scientific form, such as 5.005e-01 for 0.5005; only the first 32 bytes
    // are used, which leaves room to rewrite the exponent.
    char *const end = std::to_chars(text, text + 32, seconds, std::chars_format::scientific).ptr;
    char *const e = std::find(text, end, 'e');
    int exponent = 0;
    // std::from_chars takes no leading '+', so it is skipped; for 0.5005 the exponent read is -1.
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    // The new exponent overwrites the old one in place: -1 + 3 gives 5.005e2, which reads back as
    // exactly 500.5.
    char *const shifted = std::to_chars(e + 1, text + sizeof text, exponent + 3).ptr;
    // This product stays the result if the text does not read back, because from_chars leaves the
    // value untouched on failure.
    double milliseconds = seconds * 1000;
    std::from_chars(text, shifted, milliseconds);
    return milliseconds;
}

// A number with the unit "ms" or "s" right after it.
bool readNumberWithUnit(const QString &text, double *delayMs)
{
    // The "ms" test comes first, since "ms" also ends in 's': 1500ms drops two characters, while
    // -1.2s drops one and gives -1200 ms.
    const bool milliseconds = text.endsWith(u"ms");
    const QString number = text.chopped(milliseconds ? 2 : 1);
    double value = 0;
    // A lone unit such as "s" leaves nothing to read and is refused.
    if (number.isEmpty() || !readNumber(number, &value))
        return false;
    value = milliseconds ? value : secondsToMilliseconds(value);
    // Seconds near the top of the double range overflow to infinity when scaled, and are refused
    // here.
    if (!std::isfinite(value))
        return false;
    *delayMs = value;
    return true;
}

} // namespace

bool readDelay(const QString &text, double *delayMs)
{
    // Suffixed text is sent to the unit reader before the plain reader sees it, and only text with
    // a colon is read as a clock, so 90 means 90 ms.
    if (text.endsWith(u's'))
        return readNumberWithUnit(text, delayMs);
    if (!text.contains(u':'))
        return readNumber(text, delayMs);
    QStringView clock = trimmedView(text);
    double sign = 1;
    // The sign is taken off before readTimestamp and applied to its result: -0:01:02.5 reads as
    // 62.5 s and gives -62500.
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

QString echoed(const char *label, double value)
{
    std::ostringstream text;
    text << label << value;
    return QString::fromStdString(text.str());
}
