/*
 * Reads and writes clock times as whole milliseconds. readTimestampMs() takes a direct path for
 * the twelve-character layouts and otherwise reads hours of any length, then ":mm:ss" and an
 * optional fraction; the seconds readers wrap it. Writing rounds once through writtenMs(), again
 * to centiseconds when the layout asks, then splits the units into hours, minutes, seconds and
 * fraction and lays them out per ClockLayout in a caller's buffer.
 */
#include "timing/timestamp.h"

#include "helpers/white_space.h"

#include <cmath>
#include <cstdint>

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Does not check its input: callers have already seen two digits.
int twoDigits(const char16_t *p)
{
    return (p[0] - u'0') * 10 + (p[1] - u'0');
}

// Writes value in decimal with at least minDigits digits; returns the count.
int writeNumber(char16_t *out, std::int64_t value, int minDigits)
{
    // Values under 100 take one or two digits directly; with minDigits 2, 7 is written "07".
    if (value < 100 && minDigits <= 2) {
        if (value < 10 && minDigits == 1) {
            out[0] = char16_t(u'0' + value);
            return 1;
        }
        out[0] = char16_t(u'0' + value / 10);
        out[1] = char16_t(u'0' + value % 10);
        return 2;
    }
    char16_t digits[24];
    int n = 0;
    // Digits are gathered lowest first and then reversed; the do-while writes "0" for zero.
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    // Padding stops at kMaxHourDigits, so no minDigits can run past the buffer.
    while (n < minDigits && n < kMaxHourDigits)
        digits[n++] = u'0';
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

// hh:mm:ss followed by ",", "." or ":" and three digits: the usual layouts,
// twelve characters long.
bool hasUsualLayout(const char16_t *d)
{
    // The caller has checked that the length is 12, so every index up to 11 is in range.
    const char16_t sep = d[8];
    if (d[2] != u':' || d[5] != u':' || (sep != u',' && sep != u'.' && sep != u':'))
        return false;
    for (const int at : {0, 1, 3, 4, 6, 7, 9, 10, 11}) {
        if (!isDigit(d[at]))
            return false;
    }
    return true;
}

// ":mm:ss" with two digits each, at p.
bool hasMinutesAndSeconds(const char16_t *p)
{
    return p[0] == u':' && isDigit(p[1]) && isDigit(p[2]) && p[3] == u':' && isDigit(p[4]) && isDigit(p[5]);
}

// A separator and one to three digits at p (digits of them), as
// milliseconds: one digit counts tenths, two hundredths.
bool readFraction(const char16_t *p, qsizetype digits, int *milliseconds)
{
    if (p[0] != u',' && p[0] != u'.' && p[0] != u':')
        return false;
    int fraction = 0;
    for (qsizetype k = 1; k <= digits; ++k) {
        if (!isDigit(p[k]))
            return false;
        fraction = fraction * 10 + (p[k] - u'0');
    }
    *milliseconds = fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
    return true;
}

void writeTwoDigits(char16_t *out, int value)
{
    out[0] = char16_t(u'0' + value / 10);
    out[1] = char16_t(u'0' + value % 10);
}

} // namespace

bool readTimestampMs(QStringView text, double *milliseconds, WhiteSpace whiteSpace)
{
    const QStringView t = trimmedView(text, whiteSpace);
    const char16_t *const d = t.utf16();
    const qsizetype n = t.size();
    // The usual layouts hh:mm:ss,zzz, hh:mm:ss.zzz and hh:mm:ss:zzz are read
    // directly; the general steps below give the same result for them.
    if (n == 12 && hasUsualLayout(d)) {
        // Hours here have two digits, so the int sum stays small: 99:59:59.999 is 359999999.
        const int minutes = twoDigits(d + 3);
        const int secs = twoDigits(d + 6);
        if (minutes > 59 || secs > 59)
            return false;
        const int fraction = (d[9] - u'0') * 100 + twoDigits(d + 10);
        *milliseconds = double(((twoDigits(d) * 60 + minutes) * 60 + secs) * 1000 + fraction);
        return true;
    }

    // Hours of any number of digits, as long as they stay within the range.
    constexpr std::int64_t kLatestHours = std::int64_t(kLatestWrittenSeconds) / 3600;
    qsizetype i = 0;
    std::int64_t hours = 0;
    for (; i < n && isDigit(d[i]); ++i) {
        hours = hours * 10 + (d[i] - u'0');
        // The bound is checked after each digit, so hours cannot overflow however many digits
        // follow.
        if (hours > kLatestHours)
            return false;
    }
    // Then ":mm:ss", and at most a separator and one to three digits.
    const char16_t *const p = d + i;
    // rest counts the characters after ":mm:ss": 0 for none, 2 to 4 for a separator and its
    // digits, 1 for a separator alone. "1:02:03.5" gives i 1, n 9, rest 2, so one fraction digit,
    // 500 ms.
    const qsizetype rest = n - i - 6;
    if (i == 0 || rest < 0 || rest == 1 || rest > 4 || !hasMinutesAndSeconds(p))
        return false;
    const int minutes = twoDigits(p + 1);
    const int secs = twoDigits(p + 4);
    if (minutes > 59 || secs > 59)
        return false;
    int fraction = 0;
    if (rest > 0 && !readFraction(p + 6, rest - 1, &fraction))
        return false;
    // Hours stay within bounds, but the minutes, seconds and fraction added to them can still pass
    // kLatestWrittenMs, hence the check below.
    const std::int64_t total = ((hours * 60 + minutes) * 60 + secs) * 1000 + fraction;
    if (double(total) > kLatestWrittenMs)
        return false;
    *milliseconds = double(total);
    return true;
}

bool readTimestamp(QStringView text, double *seconds, WhiteSpace whiteSpace)
{
    double milliseconds = 0;
    if (!readTimestampMs(text, &milliseconds, whiteSpace))
        return false;
    *seconds = milliseconds / 1000;
    return true;
}

double timestampToSeconds(QStringView text)
{
    double seconds = 0;
    return readTimestamp(text, &seconds) ? seconds : 0.0;
}

int writeTimestampMs(char16_t *buf, double x, ClockLayout layout)
{
    // writtenMs() turns negatives, NaN and overlarge values into values in range, so units is a
    // non-negative whole number.
    std::int64_t units = std::int64_t(writtenMs(x)); // the one rounding
    int unitsPerSecond = 1000;
    // 1005 ms gives (1005 + 5) / 10 = 101 centiseconds; 59995 ms gives 6000, which carries into a
    // whole minute with fraction 0.
    if (layout.fractionDigits == 2) {
        units = (units + 5) / 10; // integer half up: 1.005 s is 1.01, however the double lies
        unitsPerSecond = 100;
    }
    const int fraction = int(units % unitsPerSecond);
    const std::int64_t whole = units / unitsPerSecond;
    // Hours do not wrap at 24; they take as many digits as they need.
    const std::int64_t hours = whole / 3600;
    const int rest = int(whole % 3600);
    const int minutes = rest / 60;
    const int secs = rest % 60;

    int n = writeNumber(buf, hours, layout.minHourDigits);
    buf[n++] = u':';
    writeTwoDigits(buf + n, minutes);
    buf[n + 2] = u':';
    writeTwoDigits(buf + n + 3, secs);
    // The separator sits after hours, ":mm:ss", five characters past n, before n moves on by six.
    buf[n + 5] = char16_t(layout.separator);
    n += 6;
    if (layout.fractionDigits == 2) {
        writeTwoDigits(buf + n, fraction);
        n += 2;
    } else {
        // Three fraction digits: the hundreds, then the last two.
        buf[n] = char16_t(u'0' + fraction / 100);
        writeTwoDigits(buf + n + 1, fraction % 100);
        n += 3;
    }
    return n;
}

int writeTimestamp(char16_t *buf, double seconds, ClockLayout layout)
{
    return writeTimestampMs(buf, seconds * 1000, layout);
}

void appendTimestamp(QString &out, double seconds, ClockLayout layout)
{
    // The longest output is 20 hour digits and ":mm:ss.zzz", 30 characters, which fits here.
    char16_t buf[kMaxTimestampLength];
    out.append(QStringView(buf, writeTimestamp(buf, seconds, layout)));
}

QString secondsToTimestamp(double seconds)
{
    QString out;
    appendTimestamp(out, seconds, kTimestampLayout);
    return out;
}

QString clockLabel(double seconds)
{
    // The magnitude is rounded to whole seconds, half away from zero: -0.4 gives "0:00" with no
    // sign, -0.5 gives "-0:01".
    const qint64 whole = qint64(std::llround(std::fabs(seconds)));
    const QString sign = seconds <= -0.5 ? QStringLiteral("-") : QString();
    // Minutes are padded only after hours: 3725 gives "1:02:05", 125 gives "2:05".
    const qint64 hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    if (hours > 0)
        return QStringLiteral("%1%2:%3:%4").arg(sign).arg(hours).arg(minutes, 2, 10, QChar(u'0')).arg(rest, 2, 10, QChar(u'0'));
    return QStringLiteral("%1%2:%3").arg(sign).arg(minutes).arg(rest, 2, 10, QChar(u'0'));
}
