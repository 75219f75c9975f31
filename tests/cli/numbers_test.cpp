#include "cli/numbers.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct NumberCase
{
    QLocale::Language language;
    const char *text;
    double value;
};

TEST(ReadNumber, DefaultLocaleThenCLocale)
{
    const NumberCase cases[] = {
        {QLocale::German, "0,892", 0.892},
        {QLocale::German, "0.892", 0.892},
        {QLocale::German, "1.000,5", 0},
        {QLocale::English, "0,892", 0},
        {QLocale::English, "0.892", 0.892},
        {QLocale::English, "1,000", 0},
        {QLocale::English, "-250", -250},
        {QLocale::English, "1e3", 1000},
        {QLocale::English, " 2 ", 2},
        {QLocale::English, "abc", 0},
        {QLocale::English, "", 0},
        {QLocale::English, "inf", 0},
        {QLocale::English, "-inf", 0},
        {QLocale::English, "nan", 0},
        {QLocale::English, "1e400", 0},
        {QLocale::English, "1e-400", 0},
        {QLocale::C, "25", 25},
    };
    const QLocale saved;
    for (const NumberCase &c : cases) {
        QLocale::setDefault(QLocale(c.language));
        EXPECT_DOUBLE_EQ(readNumber(QString::fromLatin1(c.text)), c.value)
                << c.text << " in " << QLocale::languageToString(c.language).toStdString();
    }
    QLocale::setDefault(saved);
}

TEST(ReadSpeed, NumbersAndRatios)
{
    const NumberCase cases[] = {
        {QLocale::English, "2", 2},
        {QLocale::English, "25/23.976", 25 / 23.976},
        {QLocale::English, "23.976/25", 23.976 / 25},
        {QLocale::German, "25/23,976", 25 / 23.976},
        {QLocale::English, "1/3", 1.0 / 3},
        {QLocale::English, "25/0", 0},
        {QLocale::English, "25/", 0},
        {QLocale::English, "/25", 0},
        {QLocale::English, "x/25", 0},
        {QLocale::English, "1/2/3", 0},
        {QLocale::English, "1e300/1e-300", 0},
        {QLocale::English, "-1/2", -0.5},
    };
    const QLocale saved;
    for (const NumberCase &c : cases) {
        QLocale::setDefault(QLocale(c.language));
        EXPECT_DOUBLE_EQ(readSpeed(QString::fromLatin1(c.text)), c.value) << c.text;
    }
    QLocale::setDefault(saved);
}

} // namespace
