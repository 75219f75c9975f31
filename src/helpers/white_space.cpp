/*
 * Trims and searches UTF-16 views by isWhiteSpace(), whose inline part settles codes below U+0100;
 * only higher ones reach the category test here.
 */
#include "helpers/white_space.h"

bool detail::isNonLatinWhiteSpace(QChar c)
{
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QStringView trimmedView(QStringView text, WhiteSpace kind)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin], kind))
        ++begin;
    // Bounded by begin, so an all-white-space text gives an empty view.
    while (end > begin && isWhiteSpace(text[end - 1], kind))
        --end;
    return text.sliced(begin, end - begin);
}

qsizetype indexOfWhiteSpace(QStringView text, WhiteSpace kind)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isWhiteSpace(text[i], kind))
            return i;
    }
    return -1;
}
