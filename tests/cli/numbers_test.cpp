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
    double value; // or kRefused
};

void checkCases(bool (*read)(const QString &, double *), const NumberCase *begin, const NumberCase *end)
{
    const QLocale saved;
    for (const NumberCase *c = begin; c != end; ++c) {
        QLocale::setDefault(QLocale(c->language));
        double value = -12345;
        const bool ok = read(QString::fromLatin1(c->text), &value);
        if (std::isnan(c->value)) {
            EXPECT_FALSE(ok) << c->text << " gave " << value;
            EXPECT_EQ(value, -12345) << c->text;
        } else {
            EXPECT_TRUE(ok) << c->text;
            EXPECT_DOUBLE_EQ(value, c->value) << c->text << " in " << QLocale::languageToString(c->language).toStdString();
        }
    }
    QLocale::setDefault(saved);
}

TEST(ReadNumber, DefaultLocaleThenCLocale)
{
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

// A delay is a number of milliseconds or a clock time with an optional sign.
TEST(ReadDelay, MillisecondsOrClockTimes)
{
    const NumberCase cases[] = {
        {QLocale::English, "1500", 1500},
        {QLocale::English, "-250.5", -250.5},
        {QLocale::English, "0", 0},
        {QLocale::German, "1,5", 1.5},
        {QLocale::English, "00:00:01,500", 1500},
        {QLocale::English, "-0:01:02.5", -62500},
        {QLocale::English, "+01:00:00", 3600000},
        {QLocale::English, "00:00:01:001", 1001},
        {QLocale::English, "1.5s", kRefused},
        {QLocale::English, "1,5", kRefused},
        {QLocale::English, "abc", kRefused},
        {QLocale::English, "nan", kRefused},
        {QLocale::English, "1:30", kRefused},
        {QLocale::English, "--00:00:01", kRefused},
        {QLocale::English, "00:00:61", kRefused},
    };
    checkCases(readDelay, std::begin(cases), std::end(cases));
}

} // namespace
