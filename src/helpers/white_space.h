#pragma once

#include <QStringView>

// Which characters are white space where a text is trimmed.
//   Unicode: U+0009 to U+000D and the Unicode space, line and paragraph
//            separators (unlike QString::trimmed(), U+0085 and U+FEFF are
//            not white space). For paths and for UTF-16 and UTF-32 text.
//   Ascii:   U+0009 to U+000D and U+0020 only. For 8-bit text, whose
//            encoding is unknown: there a byte A0 may be the no-break space
//            of Latin-1 or the second half of a UTF-8 letter such as "à".
enum class WhiteSpace { Ascii, Unicode };

namespace detail {
bool isNonLatinWhiteSpace(QChar c);
}

inline bool isWhiteSpace(QChar c, WhiteSpace kind = WhiteSpace::Unicode)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u == u' ' || (u >= 0x09 && u <= 0x0d);
    if (kind == WhiteSpace::Ascii)
        return false;
    if (u < 0x100)
        return u == 0xa0;
    return detail::isNonLatinWhiteSpace(c);
}

// The view without white space at either end.
QStringView trimmedView(QStringView text, WhiteSpace kind = WhiteSpace::Unicode);

// Index of the first white-space character, or -1.
qsizetype indexOfWhiteSpace(QStringView text, WhiteSpace kind = WhiteSpace::Unicode);
