#pragma once

#include <QString>

// Reads a decimal number by the default locale (group separators refused),
// then by the C locale. False when the text reads as neither, or not as a
// finite number.
bool readNumber(const QString &text, double *value);

// A speed: a number, or a ratio A/B of two numbers (25/23.976 turns a 25 fps
// timing into 23.976 fps). False unless it is a finite number above 0.
bool readSpeed(const QString &text, double *speed);

// A delay in milliseconds: a number, a number of milliseconds or seconds
// with its unit (1500ms, -1.2s), or a clock time with an optional sign
// (-0:01:02.5 is -62500). False when it is none of them.
bool readDelay(const QString &text, double *delayMs);

// "LABEL value", the value as the C++ stream writes a double by default (six
// significant digits, 1e+06 from a million up), as both tools echo them.
QString echoed(const char *label, double value);
