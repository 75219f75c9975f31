#pragma once

#include <QString>

// Reads a decimal number by the default locale (group separators refused),
// then by the C locale. A text that reads as neither, or not as a finite
// number, gives 0.
double readNumber(const QString &text);

// A speed: a number, or a ratio A/B of two numbers (25/23.976 turns a 25 fps
// timing into 23.976 fps). A ratio with an unreadable part or a zero divisor
// gives 0.
double readSpeed(const QString &text);
