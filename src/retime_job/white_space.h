#pragma once

#include <QStringView>

// White space as the tool trims it: U+0009 to U+000D and the Unicode space,
// line and paragraph separators. Unlike QString::trimmed(), U+0085 and U+FEFF
// are not white space.
bool isWhiteSpace(QChar c);

// The view without white space at either end.
QStringView trimmedView(QStringView text);

// Index of the first white-space character, or -1.
qsizetype indexOfWhiteSpace(QStringView text);
