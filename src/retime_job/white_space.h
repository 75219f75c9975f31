#pragma once

#include <QStringView>

// White space as the tool trims it: U+0009 to U+000D and the Unicode space,
// line and paragraph separators. Unlike QString::trimmed(), U+0085 and U+FEFF
// are not white space.
namespace detail {
bool isNonLatinWhiteSpace(QChar c);
}

inline bool isWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u == u' ' || (u >= 0x09 && u <= 0x0d);
    if (u < 0x100)
        return u == 0xa0;
    return detail::isNonLatinWhiteSpace(c);
}

// The view without white space at either end.
QStringView trimmedView(QStringView text);

// Index of the first white-space character, or -1.
qsizetype indexOfWhiteSpace(QStringView text);
