#include "retime_job/white_space.h"

bool isWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u == u' ' || (u >= 0x09 && u <= 0x0d);
    if (u < 0x100)
        return u == 0xa0;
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
