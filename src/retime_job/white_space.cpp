/*
 * Trims and searches text by isWhiteSpace, which hands characters above U+00FF to this file to be
 * judged by their Unicode separator category.
 */
#include "retime_job/white_space.h"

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

QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1]))
        --end;
    // Text that is all white space leaves begin equal to end, giving an empty view.
    return text.sliced(begin, end - begin);
}

qsizetype indexOfWhiteSpace(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isWhiteSpace(text[i]))
            return i;
    }
    return -1;
}
