#include "timing/timestamp.h"

#include "helpers/white_space.h"

#include <cstdint>

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int twoDigits(const char16_t *p)
{
    return (p[0] - u'0') * 10 + (p[1] - u'0');
}

// Writes value in decimal with at least minDigits digits; returns the count.
int writeNumber(char16_t *out, std::int64_t value, int minDigits)
{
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
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < minDigits)
        digits[n++] = u'0';
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

void writeTwoDigits(char16_t *out, int value)
{
    out[0] = char16_t(u'0' + value / 10);
    out[1] = char16_t(u'0' + value % 10);
}

} // namespace

bool readTimestamp(QStringView text, double *seconds, WhiteSpace whiteSpace)
{
    const QStringView t = trimmedView(text, whiteSpace);
    // The longest readable text is hh:mm:ss.zzz; a longer one cannot match.
    if (t.size() > 12)
        return false;
    // The usual layouts hh:mm:ss,zzz, hh:mm:ss.zzz and hh:mm:ss:zzz are read
    // directly; the general steps below give the same result for them.
    if (t.size() == 12) {
        const char16_t *d = t.utf16();
        const char16_t sep = d[8];
        if (d[2] == u':' && d[5] == u':' && (sep == u',' || sep == u'.' || sep == u':') && isDigit(d[0])
            && isDigit(d[1]) && isDigit(d[3]) && isDigit(d[4]) && isDigit(d[6]) && isDigit(d[7])
            && isDigit(d[9]) && isDigit(d[10]) && isDigit(d[11])) {
            const int hours = twoDigits(d);
            const int minutes = twoDigits(d + 3);
            const int secs = twoDigits(d + 6);
            if (hours > 23 || minutes > 59 || secs > 59)
                return false;
            const int milliseconds = (d[9] - u'0') * 100 + twoDigits(d + 10);
            *seconds = double((hours * 60 + minutes) * 60 + secs) + milliseconds / 1000.0;
            return true;
        }
    }
    const qsizetype firstColon = t.indexOf(u':');
    if (firstColon < 0)
        return false;

    char16_t buf[16];
    qsizetype n = 0;
    if (firstColon == 1)
        buf[n++] = u'0'; // a one-digit hour
    qsizetype colons = 0;
    qsizetype thirdColon = -1;
    qsizetype firstPoint = -1;
    qsizetype firstComma = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        buf[n++] = c;
        if (c == u':' && ++colons == 3)
            thirdColon = i;
        else if (c == u'.' && firstPoint < 0)
            firstPoint = i;
        else if (c == u',' && firstComma < 0)
            firstComma = i;
    }

    qsizetype separator = colons == 3 ? thirdColon : (firstPoint >= 0 ? firstPoint : firstComma);
    int fractionDigits = 0;
    char16_t separatorChar = 0;
    if (separator >= 0) {
        separatorChar = t[separator].unicode();
        const qsizetype k = t.size() - separator - 1;
        if (k == 1) {
            fractionDigits = 1;
        } else {
            if (k == 2)
                buf[n++] = u'0'; // two digits are hundredths
            fractionDigits = 3;
        }
    }

    // The whole text must now be hh:mm:ss, optionally followed by the
    // separator and exactly the chosen number of fraction digits.
    if (n != (fractionDigits == 0 ? 8 : 9 + fractionDigits))
        return false;
    if (!isDigit(buf[0]) || !isDigit(buf[1]) || buf[2] != u':' || !isDigit(buf[3])
        || !isDigit(buf[4]) || buf[5] != u':' || !isDigit(buf[6]) || !isDigit(buf[7]))
        return false;
    int milliseconds = 0;
    if (fractionDigits > 0) {
        if (buf[8] != separatorChar)
            return false;
        for (int i = 0; i < fractionDigits; ++i) {
            if (!isDigit(buf[9 + i]))
                return false;
            milliseconds = milliseconds * 10 + (buf[9 + i] - u'0');
        }
        if (fractionDigits == 1)
            milliseconds *= 100; // one digit counts tenths
    }
    const int hours = twoDigits(buf);
    const int minutes = twoDigits(buf + 3);
    const int secs = twoDigits(buf + 6);
    if (hours > 23 || minutes > 59 || secs > 59)
        return false;
    *seconds = double((hours * 60 + minutes) * 60 + secs) + milliseconds / 1000.0;
    return true;
}

double timestampToSeconds(QStringView text)
{
    double seconds = 0;
    return readTimestamp(text, &seconds) ? seconds : 0.0;
}

int writeTimestamp(char16_t *buf, double x, ClockLayout layout)
{
    if (!(x > 0)) // zero, negative or NaN
        x = 0;
    if (x > kLatestWrittenSeconds)
        x = kLatestWrittenSeconds;

    // Whole seconds and their split: the same as subtracting the hours,
    // minutes and seconds from x one by one, since every one of those
    // subtractions is exact for x below 2^52.
    const std::int64_t whole = std::int64_t(x);
    std::int64_t hours = whole / 3600;
    const int rest = int(whole % 3600);
    int minutes = rest / 60;
    int secs = rest % 60;
    int fraction = int((x - double(whole)) * 1000 + 0.5);
    const int unitsPerSecond = layout.fractionDigits == 2 ? 100 : 1000;
    if (unitsPerSecond == 100)
        fraction = (fraction + 5) / 10; // integer half up: 1.005 s is 1.01, however the double lies
    if (fraction >= unitsPerSecond) {
        fraction -= unitsPerSecond;
        if (++secs == 60) {
            secs = 0;
            if (++minutes == 60) {
                minutes = 0;
                ++hours;
            }
        }
    }

    int n = writeNumber(buf, hours, layout.minHourDigits);
    buf[n++] = u':';
    writeTwoDigits(buf + n, minutes);
    buf[n + 2] = u':';
    writeTwoDigits(buf + n + 3, secs);
    buf[n + 5] = char16_t(layout.separator);
    n += 6;
    if (layout.fractionDigits == 2) {
        writeTwoDigits(buf + n, fraction);
        n += 2;
    } else {
        buf[n] = char16_t(u'0' + fraction / 100);
        writeTwoDigits(buf + n + 1, fraction % 100);
        n += 3;
    }
    return n;
}

void appendTimestamp(QString &out, double seconds, ClockLayout layout)
{
    char16_t buf[kMaxTimestampLength];
    out.append(QStringView(buf, writeTimestamp(buf, seconds, layout)));
}

QString secondsToTimestamp(double seconds)
{
    QString out;
    appendTimestamp(out, seconds, kTimestampLayout);
    return out;
}
