#pragma once

#include "helpers/white_space.h"

#include <QString>
#include <QStringView>

// How a format writes a clock time.
struct ClockLayout
{
    int minHourDigits;  // the hour takes as many digits as it needs, at least these
    int fractionDigits; // 3 (milliseconds) or 2 (centiseconds)
    char separator;     // before the fraction
};

inline constexpr ClockLayout kTimestampLayout{2, 3, '.'};  // 00:00:01.500, timed text
inline constexpr ClockLayout kSubRipLayout{2, 3, ','};     // 00:00:01,500
inline constexpr ClockLayout kIndexLayout{2, 3, ':'};      // 00:00:01:500, VobSub index
inline constexpr ClockLayout kSubStationLayout{1, 2, '.'}; // 0:00:01.50

// Mapped times beyond this are written as this: above it a double no longer
// holds whole milliseconds (2^53 ms, some 285,000 years).
inline constexpr double kLatestWrittenSeconds = 9007199254740.0;

// The retime mapping: ((seconds * 1000) * speed + delayMs) / 1000.
// (inline: it runs for every time of a file)
inline double retimeSeconds(double seconds, double speed, double delayMs)
{
    return ((seconds * 1000) * speed + delayMs) / 1000;
}

// Reads one clock time (hh:mm:ss with an optional fraction after ",", "." or
// a third ":"; white space of the given kind around it allowed). False when
// the text is not a readable time of day; *seconds is then left alone.
bool readTimestamp(QStringView text, double *seconds, WhiteSpace whiteSpace = WhiteSpace::Unicode);

// The seconds of a readable time, 0 for any other text.
double timestampToSeconds(QStringView text);

// The longest text writeTimestamp() writes.
inline constexpr int kMaxTimestampLength = 32;

// Writes the time in the given layout to out and returns its length.
// Negative and NaN values are written as zero. The time is rounded half up
// to whole milliseconds first and, for centiseconds, those milliseconds half
// up again, so that every layout agrees with the millisecond value; a
// fraction that rounds up to a whole second carries into the seconds.
int writeTimestamp(char16_t *out, double seconds, ClockLayout layout);

// Appends the time in the given layout. Negative and NaN values are written
// as zero; a fraction that rounds up to a whole unit carries into the seconds.
void appendTimestamp(QString &out, double seconds, ClockLayout layout);

// The time as hh:mm:ss.zzz.
QString secondsToTimestamp(double seconds);
