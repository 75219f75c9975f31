#pragma once

#include "helpers/white_space.h"

#include <QString>
#include <QStringView>

// How a format writes a clock time.
struct ClockLayout
{
    int minHourDigits;  // the hour takes as many digits as it needs, at least these (up to kMaxHourDigits)
    int fractionDigits; // 3 (milliseconds) or 2 (centiseconds)
    char separator;     // before the fraction
};

// The most hour digits written: enough for the latest time, with leading
// zeros to spare, and within kMaxTimestampLength.
inline constexpr int kMaxHourDigits = 20;

inline constexpr ClockLayout kTimestampLayout{2, 3, '.'};  // 00:00:01.500, timed text
inline constexpr ClockLayout kSubRipLayout{2, 3, ','};     // 00:00:01,500
inline constexpr ClockLayout kIndexLayout{2, 3, ':'};      // 00:00:01:500, VobSub index
inline constexpr ClockLayout kSubStationLayout{1, 2, '.'}; // 0:00:01.50
inline constexpr ClockLayout kMessageLayout{1, 3, '.'};    // 0:01:24.248, a time in tgsync's messages

// Mapped times beyond this are written as this: above it a double no longer
// holds whole milliseconds (2^53 ms, some 285,000 years). It is also the
// latest time read, so that whatever is written reads back.
inline constexpr double kLatestWrittenSeconds = 9007199254740.0;
inline constexpr double kLatestWrittenMs = kLatestWrittenSeconds * 1000;

// Times are read, mapped and written in milliseconds, so that a mapped time
// is rounded once: a time read from text is a whole number of milliseconds,
// exact in a double, and at speed 1 the delay is added to it exactly.

// Reads one clock time (hours of one or more digits, two-digit minutes and
// seconds up to 59, and an optional fraction of one to three digits after
// ",", "." or a third ":"; white space of the given kind around it allowed)
// as whole milliseconds. False when the text is not such a time or lies
// beyond kLatestWrittenSeconds; *milliseconds is then left alone.
bool readTimestampMs(QStringView text, double *milliseconds, WhiteSpace whiteSpace = WhiteSpace::Unicode);

// readTimestampMs() in seconds.
bool readTimestamp(QStringView text, double *seconds, WhiteSpace whiteSpace = WhiteSpace::Unicode);

// The seconds of a readable time, 0 for any other text.
double timestampToSeconds(QStringView text);

// The retime mapping in milliseconds: t × speed + delay. (inline: it runs
// for every time of a file)
inline double retimeMilliseconds(double milliseconds, double speed, double delayMs)
{
    return milliseconds * speed + delayMs;
}

// The same mapping in seconds: ((seconds * 1000) * speed + delayMs) / 1000.
inline double retimeSeconds(double seconds, double speed, double delayMs)
{
    return retimeMilliseconds(seconds * 1000, speed, delayMs) / 1000;
}

// The milliseconds writeTimestampMs() writes for a time: zero for negative
// and NaN values, at most kLatestWrittenMs, rounded once, half up.
inline double writtenMs(double milliseconds)
{
    if (!(milliseconds > 0))
        return 0;
    if (milliseconds > kLatestWrittenMs)
        return kLatestWrittenMs;
    // The difference is exact, so an exact half is seen as one.
    const double whole = double(static_cast<long long>(milliseconds));
    return milliseconds - whole >= 0.5 ? whole + 1 : whole;
}

// The longest text writeTimestampMs() writes (kMaxHourDigits and ":mm:ss.zzz").
inline constexpr int kMaxTimestampLength = 32;

// Writes the time in the given layout to out and returns its length.
// Negative and NaN values are written as zero, values beyond
// kLatestWrittenSeconds as that. The time is rounded once, half up, to whole
// milliseconds and, for centiseconds, those milliseconds half up again, so
// that every layout agrees with the millisecond value; a fraction that
// rounds up to a whole second carries into the seconds.
int writeTimestampMs(char16_t *out, double milliseconds, ClockLayout layout);

// writeTimestampMs() of seconds × 1000.
int writeTimestamp(char16_t *out, double seconds, ClockLayout layout);

// Appends the time in the given layout, as writeTimestamp() writes it.
void appendTimestamp(QString &out, double seconds, ClockLayout layout);

// The time as hh:mm:ss.zzz.
QString secondsToTimestamp(double seconds);

// Seconds as a clock reads them, to the whole second: "0:00", "10:00",
// "1:00:00", "-0:30" (the picture's axis, the lines about a film's length).
QString clockLabel(double seconds);
