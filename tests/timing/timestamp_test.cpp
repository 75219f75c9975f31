#include "timing/timestamp.h"

#include <QRandomGenerator>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct ReadCase
{
    const char *text;
    bool readable;
    double seconds;
};

TEST(ReadTimestamp, LayoutsAndNearMisses)
{
    const ReadCase cases[] = {
        {"00:00:01,500", true, 1.5},
        {"00:00:01.500", true, 1.5},
        {"00:00:01:500", true, 1.5},
        {"0:00:01.50", true, 1.5},
        {"00:00:01.50", true, 1.5},
        {"00:00:01.5", true, 1.5},
        {"00:00:01,5", true, 1.5},
        {"00:00:01:5", true, 1.5},
        {"0:00:01:5", true, 1.5},
        {" \t00:00:01,500\t ", true, 1.5},
        {"\xC2\xA0" "00:00:01,500", true, 1.5}, // no-break space is white space
        {"01:02:03", true, 3723},
        {"1:02:03", true, 3723},
        {"23:59:59,999", true, 86399.999},
        {"00:00:00,000", true, 0},
        {"0:00:04:56", true, 4.56},
        // hours of any number of digits, up to the latest time written
        {"24:00:00,000", true, 86400},
        {"24:30:00,000", true, 88200},
        {"100:00:00,000", true, 360000},
        {"0000000000000000001:00:00,000", true, 3600},
        {"2501999792:59:00.000", true, 9007199254740},
        {"2501999792:59:00.001", false, 0},
        {"2501999793:00:00", false, 0},
        {"99999999999999999999999:00:00", false, 0},
        {":00:00,000", false, 0},
        {"123:45:06.7", true, 445506.7},
        {"00:60:00,000", false, 0},
        {"00:00:60,000", false, 0},
        {"1500", false, 0},
        {"", false, 0},
        {"00:01", false, 0},
        {"00:00:01,", false, 0},
        {"00:00:01,5000", false, 0},
        {"-00:00:01,000", false, 0},
        {"+00:00:01,000", false, 0},
        {"00:00:01:500,000", false, 0},
        {"00:00:1,500", false, 0},
        {"00:0a:01,500", false, 0},
        {"00:00:01 ,500", false, 0},
        {"00:00:01,500 X1:40", false, 0},
        {"\xC2\x85" "00:00:01,500", false, 0}, // U+0085 is not white space
        {"00:00:01.5,0", false, 0},
        {"::", false, 0},
        {"0:0:0", false, 0},
        {"00:00:01,50 ", true, 1.5},
        {"00:00:01;500", false, 0},
        {"00:00:01.", false, 0},
    };
    for (const ReadCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        double seconds = -1;
        EXPECT_EQ(readTimestamp(text, &seconds), c.readable) << c.text;
        EXPECT_DOUBLE_EQ(timestampToSeconds(text), c.seconds) << c.text;
        EXPECT_DOUBLE_EQ(seconds, c.readable ? c.seconds : -1) << c.text;
    }
}

// The reader must give what QTime::fromString gives with the chosen format
// string, wherever the text has the exact shape of that format. QTime reads
// hours up to 23 and of two digits; the reader takes any number of hour
// digits, so a text is compared with its hours set to 00 and the hours
// added: every other rule (the fields, the separators, the fraction) is
// still QTime's.
TEST(ReadTimestamp, AgreesWithQTimeOnGeneratedTexts)
{
    QRandomGenerator random(20261215);
    const char alphabet[] = "0123456789012345678901234567890123456789::::,..5 -x";
    const char *formats[] = {"hh:mm:ss", "hh:mm:ss,zzz", "hh:mm:ss.zzz", "hh:mm:ss:zzz"};
    int readable = 0;
    int lateHours = 0;
    for (int i = 0; i < 200000; ++i) {
        QString text;
        if (i % 2 == 0) {
            // A valid time, perhaps with hours past 23 or of other lengths,
            // perhaps with one character changed.
            const QTime time(random.bounded(24), random.bounded(60), random.bounded(60), random.bounded(1000));
            text = time.toString(QString::fromLatin1(formats[random.bounded(4)]));
            if (i % 4 == 0) {
                QString hours;
                const int digits = 1 + random.bounded(12);
                for (int k = 0; k < digits; ++k)
                    hours += QLatin1Char(char('0' + random.bounded(10)));
                text = hours + text.sliced(2);
            }
            if (random.bounded(3) == 0)
                text[random.bounded(text.size())] = QLatin1Char(alphabet[random.bounded(int(sizeof alphabet - 1))]);
        } else {
            const int length = 6 + random.bounded(8);
            for (int k = 0; k < length; ++k)
                text += QLatin1Char(alphabet[random.bounded(int(sizeof alphabet - 1))]);
        }
        double ours = 0;
        const bool read = readTimestamp(text, &ours);
        // The hours: the digits before the first colon.
        const qsizetype firstColon = text.indexOf(u':');
        bool hoursAreDigits = firstColon > 0;
        double hours = 0;
        for (qsizetype k = 0; k < firstColon; ++k) {
            hoursAreDigits = hoursAreDigits && text[k].isDigit();
            hours = hours * 10 + text[k].digitValue();
        }
        const QString rest = hoursAreDigits ? QStringLiteral("00") + text.sliced(firstColon) : QString();
        // The format the reading rules choose for the rest in the
        // two-digit-hour, three-digit (or no) fraction shapes that QTime and
        // the reader share.
        const qsizetype colons = rest.count(u':');
        QString format;
        if (rest.size() == 8 && colons == 2)
            format = QStringLiteral("hh:mm:ss");
        else if (rest.size() == 12 && colons == 3)
            format = QStringLiteral("hh:mm:ss:zzz");
        else if (rest.size() == 12 && colons == 2 && rest.indexOf(u'.') == 8)
            format = QStringLiteral("hh:mm:ss.zzz");
        else if (rest.size() == 12 && colons == 2 && !rest.contains(u'.') && rest.indexOf(u',') == 8)
            format = QStringLiteral("hh:mm:ss,zzz");
        const bool strictShape = !text.contains(u' ') && !text.contains(u'-') && !text.contains(u'+');
        if (!format.isEmpty() && strictShape) {
            const QTime reference = QTime::fromString(rest, format);
            const double expected = hours * 3600 + reference.msecsSinceStartOfDay() / 1000.0;
            const bool inRange = expected <= kLatestWrittenSeconds;
            EXPECT_EQ(read, reference.isValid() && inRange) << text.toStdString();
            if (read && reference.isValid()) {
                EXPECT_DOUBLE_EQ(ours, expected) << text.toStdString();
            }
            readable += read;
            lateHours += read && hours > 23;
        } else if (read) {
            // Anything else the reader accepts is one of its other layouts
            // (one or two fraction digits) or a time with blanks around it.
            const QString trimmed = text.trimmed();
            const qsizetype colon = trimmed.indexOf(u':');
            const qsizetype length = trimmed.size() - colon;
            EXPECT_TRUE(colon > 0 && (length == 6 || (length >= 8 && length <= 10))) << text.toStdString();
        }
    }
    EXPECT_GT(readable, 10000) << "the generator must reach readable texts";
    EXPECT_GT(lateHours, 1000) << "the generator must reach hours past 23";
}

struct WriteCase
{
    double seconds;
    const char *standard;   // hh:mm:ss.zzz
    const char *subStation; // h:mm:ss.cc
};

TEST(WriteTimestamp, LayoutsRoundingAndLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const WriteCase cases[] = {
        {0, "00:00:00.000", "0:00:00.00"},
        {-0.0, "00:00:00.000", "0:00:00.00"},
        {-1.5, "00:00:00.000", "0:00:00.00"},
        {nan, "00:00:00.000", "0:00:00.00"},
        {-inf, "00:00:00.000", "0:00:00.00"},
        {0.0004, "00:00:00.000", "0:00:00.00"},
        {0.005, "00:00:00.005", "0:00:00.01"},
        {0.05, "00:00:00.050", "0:00:00.05"},
        {1.5, "00:00:01.500", "0:00:01.50"},
        {1.5049, "00:00:01.505", "0:00:01.51"}, // centiseconds from the milliseconds, half up
        {1.005, "00:00:01.005", "0:00:01.01"},  // though the double lies just below 1.005
        {1.0044, "00:00:01.004", "0:00:01.00"},
        {1.5051, "00:00:01.505", "0:00:01.51"},
        {59.9994, "00:00:59.999", "0:01:00.00"},
        {59.9996, "00:01:00.000", "0:01:00.00"},
        {3599.9996, "01:00:00.000", "1:00:00.00"},
        {3600, "01:00:00.000", "1:00:00.00"},
        {3723.004, "01:02:03.004", "1:02:03.00"},
        {35999.995, "09:59:59.995", "10:00:00.00"},
        {86400, "24:00:00.000", "24:00:00.00"},
        {360000, "100:00:00.000", "100:00:00.00"},
        {8639900000.0, "2399972:13:20.000", "2399972:13:20.00"},
        {1e300, "2501999792:59:00.000", "2501999792:59:00.00"},
        {inf, "2501999792:59:00.000", "2501999792:59:00.00"},
    };
    for (const WriteCase &c : cases) {
        EXPECT_EQ(secondsToTimestamp(c.seconds).toStdString(), c.standard) << c.seconds;
        QString subStation;
        appendTimestamp(subStation, c.seconds, kSubStationLayout);
        EXPECT_EQ(subStation.toStdString(), c.subStation) << c.seconds;
    }
    QString subRip = QStringLiteral("x ");
    appendTimestamp(subRip, 1.5, kSubRipLayout);
    appendTimestamp(subRip, 1.5, kIndexLayout);
    EXPECT_EQ(subRip.toStdString(), "x 00:00:01,50000:00:01:500");
}

// Milliseconds are rounded once, half up: an exact half always rounds up.
TEST(WriteTimestampMs, RoundsOnceHalfUp)
{
    const struct
    {
        double milliseconds;
        const char *standard;
        const char *subStation;
    } cases[] = {
        {0.5, "00:00:00.001", "0:00:00.00"},
        {0.49999999999999994, "00:00:00.000", "0:00:00.00"},
        {1000.5, "00:00:01.001", "0:00:01.00"},
        {2000.5, "00:00:02.001", "0:00:02.00"},
        {1234.5, "00:00:01.235", "0:00:01.24"}, // 1235 ms, then 123.5 cs half up
        {1004.5, "00:00:01.005", "0:00:01.01"},
        {1004.4999, "00:00:01.004", "0:00:01.00"},
        {59999.5, "00:01:00.000", "0:01:00.00"},
        {86399999.5, "24:00:00.000", "24:00:00.00"},
        {-0.5, "00:00:00.000", "0:00:00.00"},
        {kLatestWrittenMs + 0.5, "2501999792:59:00.000", "2501999792:59:00.00"},
    };
    for (const auto &c : cases) {
        char16_t buf[kMaxTimestampLength];
        EXPECT_EQ(QStringView(buf, writeTimestampMs(buf, c.milliseconds, kTimestampLayout)).toString().toStdString(),
                  c.standard)
                << c.milliseconds;
        EXPECT_EQ(QStringView(buf, writeTimestampMs(buf, c.milliseconds, kSubStationLayout)).toString().toStdString(),
                  c.subStation)
                << c.milliseconds;
    }
    char16_t buf[kMaxTimestampLength];
    const ClockLayout widest{kMaxHourDigits, 3, '.'};
    EXPECT_EQ(writeTimestampMs(buf, kLatestWrittenMs, widest), kMaxTimestampLength - 2);
}

// The tool reads whatever it writes: every time up to the latest, in every
// layout, reads back as the milliseconds written (centiseconds: as those).
TEST(ReadTimestamp, ReadsWhateverIsWritten)
{
    QRandomGenerator random(20261217);
    const ClockLayout layouts[] = {kTimestampLayout, kSubRipLayout, kIndexLayout, kSubStationLayout};
    for (int i = 0; i < 100000; ++i) {
        // Times spread over every order of magnitude up to the latest.
        const double scale = std::pow(10.0, random.bounded(16.0));
        const double milliseconds = std::floor(std::min(random.bounded(1.0) * scale, kLatestWrittenMs));
        for (const ClockLayout &layout : layouts) {
            char16_t buf[kMaxTimestampLength];
            const QStringView written(buf, writeTimestampMs(buf, milliseconds, layout));
            double back = -1;
            ASSERT_TRUE(readTimestampMs(written, &back)) << written.toString().toStdString();
            const double expected = layout.fractionDigits == 2 ? std::floor((milliseconds + 5) / 10) * 10 : milliseconds;
            ASSERT_EQ(back, expected) << written.toString().toStdString();
        }
    }
}

struct MapCase
{
    const char *text;
    double speed;
    double delayMs;
    const char *written;
};

// A time read, mapped and written as the rewriters do it: in milliseconds,
// rounded once.
TEST(RetimeMilliseconds, ReadMapWrite)
{
    const MapCase cases[] = {
        {"00:00:01,500", 1, 0, "00:00:01.500"},
        {"00:00:01,500", 1, 2500, "00:00:04.000"},
        {"01:02:03,004", 1, 1000, "01:02:04.004"},
        {"00:00:10,000", 1.0427093760427094, 0, "00:00:10.427"},
        {"00:00:02,000", 1, -2000, "00:00:00.000"},
        {"00:00:12.480", 0.5, 0, "00:00:06.240"},
        {"00:00:12.480", 1, -500, "00:00:11.980"},
        {"23:59:59,999", 2, 0, "47:59:59.998"},
        // half a millisecond: one rounding, half up
        {"00:00:01,000", 1, 0.5, "00:00:01.001"},
        {"00:00:02,000", 1, 0.5, "00:00:02.001"},
        {"00:00:01,000", 1, 234.5, "00:00:01.235"},
        {"00:00:02,000", 1, 234.5, "00:00:02.235"},
        {"00:00:01,001", 1, 0.5, "00:00:01.002"},
        {"00:00:00,001", 0.5, 0, "00:00:00.001"},
        {"00:00:00,003", 0.5, 0, "00:00:00.002"},
        {"00:00:01,000", 1, -0.5, "00:00:01.000"},
        {"23:59:59,999", 1, 0.5, "24:00:00.000"},
        // what the tool writes it reads again
        {"24:30:00,000", 1, 0, "24:30:00.000"},
        {"2501999792:59:00.000", 1, 1000, "2501999792:59:00.000"},
    };
    for (const MapCase &c : cases) {
        double milliseconds = -1;
        ASSERT_TRUE(readTimestampMs(QString::fromLatin1(c.text), &milliseconds)) << c.text;
        char16_t buf[kMaxTimestampLength];
        const int n = writeTimestampMs(buf, retimeMilliseconds(milliseconds, c.speed, c.delayMs), kTimestampLayout);
        EXPECT_EQ(QStringView(buf, n).toString().toStdString(), c.written)
                << c.text << " speed " << c.speed << " delay " << c.delayMs;
    }
    EXPECT_DOUBLE_EQ(retimeSeconds(1, 0.892, 10), (1000 * 0.892 + 10) / 1000);
}

} // namespace
