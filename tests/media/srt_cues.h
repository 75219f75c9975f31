/*
 * Converts between SubRip text and the start and end times of its cues, in seconds. readSrt picks
 * every timing line out of the bytes and skips cue numbers and text. writeSrt numbers the cues
 * from 1, gives each the text "line N", and rounds times to the millisecond that readSrt reads.
 */
#pragma once
// The times of a subtitle's cues, read from and written as SubRip, for the
// film tests' inputs and results.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

struct Cue
{
    double start;
    double end;
};

inline std::vector<Cue> readSrt(const QByteArray &bytes)
{
    static const QRegularExpression line(
            QStringLiteral("(\\d+):(\\d\\d):(\\d\\d),(\\d{3}) --> (\\d+):(\\d\\d):(\\d\\d),(\\d{3})"));
    std::vector<Cue> cues;
    auto it = line.globalMatch(QString::fromLatin1(bytes));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Groups 1 to 4 hold the start and groups 5 to 8 hold the end, so 01:02:03,450 gives 3600
        // + 120 + 3 + 0.45 = 3723.45 s.
        const auto at = [&](int first) {
            return m.captured(first).toInt() * 3600.0 + m.captured(first + 1).toInt() * 60.0
                   + m.captured(first + 2).toInt() + m.captured(first + 3).toInt() / 1000.0;
        };
        cues.push_back({at(1), at(5)});
    }
    return cues;
}

inline QByteArray writeSrt(const std::vector<Cue> &cues)
{
    const auto clock = [](double seconds) {
        // A negative time is written as zero, and 2.5 s becomes 2500 ms, printed as 00:00:02,500.
        const long long ms = std::max(0LL, std::llround(seconds * 1000));
        return QString::asprintf("%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000)
                .toLatin1();
    };
    QByteArray out;
    for (std::size_t i = 0; i < cues.size(); ++i)
        out += QByteArray::number(qulonglong(i + 1)) + "\n" + clock(cues[i].start) + " --> " + clock(cues[i].end)
               + "\nline " + QByteArray::number(qulonglong(i + 1)) + "\n\n";
    return out;
}
