#pragma once

#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <QStringView>

// The two bracketed numbers that begin a MicroDVD line ({start}{end}, in
// frames) or an MPL2 one ([start][end], in deciseconds): blanks allowed
// around and inside the brackets, a sign before a number (gaupol writes
// negative ones), and the end left empty by some writers.
struct NumberPair
{
    QStringView start;      // the digits with their sign
    QStringView end;        // empty when the end is
    double startValue = 0;
    double endValue = 0;
    qsizetype textAt = 0;   // where the text after the second bracket begins
};

namespace numberpair {

inline qsizetype skipBlanks(QStringView line, qsizetype at, WhiteSpace blank)
{
    while (at < line.size() && isWhiteSpace(line[at], blank))
        ++at;
    return at;
}

// A bracketed number at line[*at], moving *at past the closing bracket;
// an empty number when mayBeEmpty. Numbers past the latest time written
// are no times.
inline bool readBracketed(QStringView line, qsizetype *at, char16_t open, char16_t close, WhiteSpace blank,
                          bool mayBeEmpty, QStringView *digits, double *value)
{
    qsizetype i = skipBlanks(line, *at, blank);
    if (i >= line.size() || line[i] != open)
        return false;
    i = skipBlanks(line, i + 1, blank);
    const qsizetype from = i;
    const bool negative = i < line.size() && line[i] == u'-';
    if (negative)
        ++i;
    double number = 0;
    const qsizetype firstDigit = i;
    while (i < line.size() && line[i] >= u'0' && line[i] <= u'9') {
        number = number * 10 + (line[i].unicode() - u'0');
        if (number > kLatestWrittenMs)
            return false;
        ++i;
    }
    const bool empty = i == from;
    if (i == firstDigit && !empty)
        return false; // a sign alone
    *digits = line.sliced(from, i - from);
    i = skipBlanks(line, i, blank);
    if (i >= line.size() || line[i] != close || (empty && !mayBeEmpty))
        return false;
    *value = negative ? -number : number;
    *at = i + 1;
    return true;
}

} // namespace numberpair

// Reads the pair that begins line; false when it begins with none.
inline bool readNumberPair(QStringView line, char16_t open, char16_t close, WhiteSpace blank, NumberPair *pair)
{
    qsizetype at = 0;
    if (!numberpair::readBracketed(line, &at, open, close, blank, false, &pair->start, &pair->startValue)
        || !numberpair::readBracketed(line, &at, open, close, blank, true, &pair->end, &pair->endValue))
        return false;
    pair->textAt = at;
    return true;
}

// The position of the first line of text that begins with such a pair, or -1.
inline qsizetype firstNumberPairLine(QStringView text, char16_t open, char16_t close, WhiteSpace blank)
{
    NumberPair pair;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = indexOfChar(text, u'\n', start);
        if (end < 0)
            end = text.size();
        if (readNumberPair(text.sliced(start, end - start), open, close, blank, &pair))
            return start;
        start = end + 1;
    }
    return -1;
}

// A count of units (frames, deciseconds) of unitMs milliseconds each for a
// time in milliseconds: rounded once, half up, never negative, at most the
// latest time written.
inline double writtenUnits(double milliseconds, double unitMs)
{
    const double units = qMin(milliseconds, kLatestWrittenMs) / unitMs;
    if (!(units > 0))
        return 0;
    const double whole = double(static_cast<long long>(units));
    return units - whole >= 0.5 ? whole + 1 : whole;
}
