#pragma once

#include <QString>

// Reads a decimal number by the default locale (group separators refused),
// then by the C locale. A text that reads as neither, or not as a finite
// number, gives 0.
double readNumber(const QString &text);
