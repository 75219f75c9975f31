/*
 * Checks readNumber, readSpeed and readDelay against tables of text and expected value, each case
 * read under its own default locale. checkCases sets that locale, calls the reader with a sentinel
 * in the output, then checks both the returned flag and the value. A refused case must return
 * false and leave the output as it was. A last loop compares every seconds delay from -30 s to 30
 * s, in steps of 0.0001 s, with readNumber's value for the same time typed as milliseconds.
 */
#include "cli/numbers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace {

// Refused: the text gives no usable value.
const double kRefused = std::nan("");

struct NumberCase
{
    QLocale::Language language;
    const char *text;
    // NaN marks a refused case. checkCases tests it with std::isnan because NaN never compares
    // equal, not even to itself.
    double value; // or kRefused
};

void checkCases(bool (*read)(const QString &, double *), const NumberCase *begin, const NumberCase *end)
{
    // Holds the default locale from before the loop, so that later tests do not run under the last
    // case's language. Only EXPECT macros fail inside the loop, so the restore below is always
    // reached.
    const QLocale saved;
    for (const NumberCase *c = begin; c != end; ++c) {
        QLocale::setDefault(QLocale(c->language));
        // Sentinel: a refused read must leave it untouched, which shows the reader does not write
        // its output when it fails.
        double value = -12345;
        const bool ok = read(QString::fromLatin1(c->text), &value);
        if (std::isnan(c->value)) {
            EXPECT_FALSE(ok) << c->text << " gave " << value;
            EXPECT_EQ(value, -12345) << c->text;
        } else {
            EXPECT_TRUE(ok) << c->text;
            // EXPECT_DOUBLE_EQ allows a few units in the last place, so a quotient such as 25 /
            // 23.976 still matches when the reader computes it by another path.
            EXPECT_DOUBLE_EQ(value, c->value) << c->text << " in " << QLocale::languageToString(c->language).toStdString();
        }
    }
    QLocale::setDefault(saved);
}

TEST(ReadNumber, DefaultLocaleThenCLocale)
{
    // German also takes a C-locale "0.892", but group separators are refused in both languages.
    // Infinities, NaN, overflow (1e400) and underflow to zero (1e-400) are all refused.
    const NumberCase cases[] = {
        {QLocale::German, "0,892", 0.892},
        {QLocale::German, "0.892", 0.892},
        {QLocale::German, "1.000,5", kRefused},
        {QLocale::English, "0,892", kRefused},
        {QLocale::English, "0.892", 0.892},
        {QLocale::English, "1,000", kRefused},
        {QLocale::English, "-250", -250},
        {QLocale::English, "1e3", 1000},
        {QLocale::English, " 2 ", 2},
        {QLocale::English, "0", 0},
        {QLocale::English, "abc", kRefused},
        {QLocale::English, "", kRefused},
        {QLocale::English, "inf", kRefused},
        {QLocale::English, "-inf", kRefused},
        {QLocale::English, "nan", kRefused},
        {QLocale::English, "1e400", kRefused},
        {QLocale::English, "1e-400", kRefused},
        {QLocale::C, "25", 25},
    };
    checkCases(readNumber, std::begin(cases), std::end(cases));
}

// A speed is a finite number above 0, or a ratio of two numbers.
TEST(ReadSpeed, NumbersAndRatios)
{
    // "1e300/1e-300" is refused because its quotient overflows. A ratio needs exactly one slash
    // with a number on each side.
    const NumberCase cases[] = {
        {QLocale::English, "2", 2},
        {QLocale::English, "25/23.976", 25 / 23.976},
        {QLocale::English, "23.976/25", 23.976 / 25},
        {QLocale::German, "25/23,976", 25 / 23.976},
        {QLocale::German, "0,892", 0.892},
        {QLocale::English, "1/3", 1.0 / 3},
        {QLocale::English, "1,04", kRefused},
        {QLocale::English, "0", kRefused},
        {QLocale::English, "-1", kRefused},
        {QLocale::English, "1e-400", kRefused},
        {QLocale::English, "25/0", kRefused},
        {QLocale::English, "25/", kRefused},
        {QLocale::English, "/25", kRefused},
        {QLocale::English, "x/25", kRefused},
        {QLocale::English, "1/2/3", kRefused},
        {QLocale::English, "1e300/1e-300", kRefused},
        {QLocale::English, "-1/2", kRefused},
        {QLocale::English, "inf", kRefused},
    };
    checkCases(readSpeed, std::begin(cases), std::end(cases));
}

// A delay is a number of milliseconds, a number with the unit ms or s, or a
// clock time with an optional sign.
TEST(ReadDelay, MillisecondsOrClockTimes)
{
    // "-0:01:02.5" is -(62 s + 0.5 s) = -62500 ms, and a fourth clock field counts milliseconds:
    // "00:00:01:001" is 1001. Units are lowercase only. A decimal comma is taken only in German.
    const NumberCase cases[] = {
        {QLocale::English, "1500", 1500},
        {QLocale::English, "-250.5", -250.5},
        {QLocale::English, "0", 0},
        {QLocale::German, "1,5", 1.5},
        {QLocale::English, "00:00:01,500", 1500},
        {QLocale::English, "-0:01:02.5", -62500},
        {QLocale::English, "+01:00:00", 3600000},
        {QLocale::English, "00:00:01:001", 1001},
        {QLocale::English, "1.5s", 1500},
        {QLocale::English, "-1.2s", -1200},
        {QLocale::English, "1500ms", 1500},
        {QLocale::English, "-0.5ms", -0.5},
        {QLocale::German, "2,5s", 2500},
        {QLocale::German, "2.5s", 2500},
        {QLocale::English, "1e-3s", 1},
        {QLocale::English, "s", kRefused},
        {QLocale::English, "ms", kRefused},
        {QLocale::English, "-s", kRefused},
        {QLocale::English, "1.5S", kRefused},
        {QLocale::English, "1.5sec", kRefused},
        {QLocale::English, "1.5 m", kRefused},
        {QLocale::English, "00:00:01s", kRefused},
        {QLocale::English, "infs", kRefused},
        {QLocale::English, "1e308s", kRefused},
        {QLocale::English, "1,5", kRefused},
        {QLocale::English, "abc", kRefused},
        {QLocale::English, "nan", kRefused},
        {QLocale::English, "1:30", kRefused},
        {QLocale::English, "--00:00:01", kRefused},
        {QLocale::English, "00:00:61", kRefused},
    };
    checkCases(readDelay, std::begin(cases), std::end(cases));
}

// Seconds become the milliseconds that typing them would give, exactly: a
// half stays a half (0.5005 * 1000 is 500.49999... in doubles).
TEST(ReadDelay, SecondsAreExactMilliseconds)
{
    // The counter steps in ten-thousandths of a second. For 5005, seconds is "0.5005s" and
    // milliseconds is "500.5"; for -12 they are "-0.0012s" and "-1.2".
    for (int tenths = -300000; tenths <= 300000; ++tenths) {
        const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
        const int size = std::abs(tenths);
        const QString seconds = sign + QString::asprintf("%d.%04ds", size / 10000, size % 10000);
        const QString milliseconds = sign + QString::asprintf("%d.%d", size / 10, size % 10);
        double delay = 0;
        double typed = 0;
        // ASSERT stops the loop at the first failure instead of printing up to 600001 of them.
        ASSERT_TRUE(readDelay(seconds, &delay)) << seconds.toStdString();
        ASSERT_TRUE(readNumber(milliseconds, &typed));
        EXPECT_EQ(delay, typed) << seconds.toStdString();
    }
}

} // namespace
