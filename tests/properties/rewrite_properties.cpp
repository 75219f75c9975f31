#include "properties/rewrite_properties.h"

#include "cli/input.h"
#include "retime_job/retime_job.h"
#include "retime_job/white_space.h"
#include "timing/timestamp.h"

#include <QStringList>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Mapping
{
    double speed;
    double delayMs;
};

const Mapping kMappings[] = {
    {1, 0}, {1, 1500}, {0.5, 0}, {1.0427093760427094, -500}, {2, -3000},
    {1e300, 0}, {1, -1e12}, {0, 0}, {100000, 7}, {1, 0.6},
};

void rewrite(RetimeJob &job, RewriteFormat format)
{
    switch (format) {
    case RewriteFormat::SubRip:
        job.rewriteSrtText();
        break;
    case RewriteFormat::SubStation:
        job.rewriteAssText();
        break;
    case RewriteFormat::Index:
        job.rewriteIdxText();
        break;
    case RewriteFormat::TimedText:
        job.rewriteTtxtText();
        break;
    }
}

// Could the format's rewriter give this line a new time at all?
bool mayCarryTime(RewriteFormat format, QStringView line)
{
    const QStringView trimmed = trimmedView(line);
    switch (format) {
    case RewriteFormat::SubRip:
        return line.contains(u" --> ");
    case RewriteFormat::SubStation:
        return trimmed.startsWith(u"Dialogue:");
    case RewriteFormat::Index:
        return trimmed.startsWith(u"timestamp:") || trimmed.startsWith(u"time offset:")
                || trimmed.startsWith(u"delay:");
    case RewriteFormat::TimedText:
        return trimmed.startsWith(u"<TextSample");
    }
    return false;
}

// The time texts of a line, where the format takes them from.
std::vector<QStringView> timeTexts(RewriteFormat format, QStringView line)
{
    const QStringView trimmed = trimmedView(line);
    switch (format) {
    case RewriteFormat::SubRip: {
        const qsizetype arrow = trimmed.indexOf(u" --> ");
        if (arrow < 0)
            return {};
        const QStringView end = trimmedView(trimmed.sliced(arrow + 5));
        const qsizetype space = indexOfWhiteSpace(end);
        return {trimmedView(trimmed.first(arrow)), space < 0 ? end : end.first(space)};
    }
    case RewriteFormat::SubStation: {
        const QStringView fields = trimmedView(trimmed.sliced(9));
        const qsizetype c1 = fields.indexOf(u',');
        const qsizetype c2 = c1 < 0 ? -1 : fields.indexOf(u',', c1 + 1);
        if (c2 < 0)
            return {};
        const qsizetype c3 = fields.indexOf(u',', c2 + 1);
        return {fields.sliced(c1 + 1, c2 - c1 - 1),
                c3 < 0 ? fields.sliced(c2 + 1) : fields.sliced(c2 + 1, c3 - c2 - 1)};
    }
    case RewriteFormat::Index: {
        if (!trimmed.startsWith(u"timestamp:"))
            return {};
        QStringView time = trimmed.sliced(10);
        const qsizetype comma = time.indexOf(u',');
        return {trimmedView(comma < 0 ? time : time.first(comma))};
    }
    case RewriteFormat::TimedText: {
        const qsizetype open = trimmed.indexOf(u'"');
        const qsizetype close = open < 0 ? -1 : trimmed.indexOf(u'"', open + 1);
        if (close < 0)
            return {};
        return {trimmed.sliced(open + 1, close - open - 1)};
    }
    }
    return {};
}

std::string show(QStringView text)
{
    return text.left(200).toString().toStdString();
}

std::string checkTimes(RewriteFormat format, const RetimeJob &job, double delayMs, QStringView before,
                       QStringView after)
{
    const std::vector<QStringView> old = timeTexts(format, before);
    const std::vector<QStringView> now = timeTexts(format, after);
    if (old.size() != now.size())
        return "the time fields changed in number: " + show(before) + " => " + show(after);
    const double precision = format == RewriteFormat::SubStation ? 0.005 : 0.0005;
    for (std::size_t i = 0; i < old.size(); ++i) {
        double from = 0;
        if (old[i].isEmpty() || !readTimestamp(old[i], &from)) {
            if (old[i] != now[i])
                return "an unreadable time changed: " + show(before) + " => " + show(after);
            continue;
        }
        const double mapped = ((from * 1000) * job.speed + delayMs) / 1000;
        double to = 0;
        if (!(mapped < 86400 - precision))
            continue; // written, but beyond what reads back as a time of day
        if (!readTimestamp(now[i], &to))
            return "a written time does not read back: " + show(after);
        const double expected = mapped > 0 ? mapped : 0;
        if (std::fabs(to - expected) > precision + 1e-9)
            return "a written time is not the mapped one: " + show(before) + " => " + show(after);
    }
    return std::string();
}

} // namespace

std::string checkRewriteProperties(RewriteFormat format, const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return std::string();
    const Mapping mapping = kMappings[data[0] % (sizeof kMappings / sizeof kMappings[0])];
    TextEncoding encoding;
    const QString input = decodeInput(QByteArrayView(data + 1, qsizetype(size - 1)), &encoding);

    RetimeJob job(QString(), input, mapping.delayMs, mapping.speed, encoding);
    rewrite(job, format);
    const QStringList before = input.split(u'\n');
    const QStringList after = job.text.split(u'\n');
    if (before.size() != after.size())
        return "the number of lines changed";
    // An index file's own offset line raises the delay for the lines below
    // it; the times are checked against the mapping only without one.
    const bool delayKept = job.delayMs == mapping.delayMs;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        if (!mayCarryTime(format, before[i]))
            return "a line without a time changed: " + show(before[i]) + " => " + show(after[i]);
        if (format == RewriteFormat::Index && after[i] == QStringLiteral("# ") + before[i])
            continue; // the folded offset line
        if (delayKept) {
            const std::string problem = checkTimes(format, job, mapping.delayMs, before[i], after[i]);
            if (!problem.empty())
                return problem;
        }
    }

    RetimeJob again(QString(), job.text, 0, 1, encoding);
    rewrite(again, format);
    if (again.delayMs != 0)
        return std::string(); // a second offset line was folded in: times move again by design
    const QStringList twice = again.text.split(u'\n');
    if (twice.size() != after.size())
        return "the second pass changed the number of lines";
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (before[i] != after[i] && twice[i] != after[i])
            return "a second pass at speed 1 changed a written line: " + show(after[i]) + " => " + show(twice[i]);
    }
    return std::string();
}

std::string checkTimestampProperties(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(qMin<std::size_t>(size, 64)));
    double seconds = -1;
    if (readTimestamp(text, &seconds)) {
        if (!(seconds >= 0 && seconds < 86400))
            return "a time read lies outside the day: " + text.toStdString();
        const ClockLayout layouts[] = {kTimestampLayout, kSubRipLayout, kIndexLayout, kSubStationLayout};
        for (const ClockLayout layout : layouts) {
            QString written;
            appendTimestamp(written, seconds, layout);
            double back = -1;
            const double precision = layout.fractionDigits == 2 ? 0.005 : 0.0005;
            if (seconds < 86400 - precision && (!readTimestamp(written, &back) || std::fabs(back - seconds) > precision + 1e-9))
                return "a time does not survive writing: " + text.toStdString() + " => " + written.toStdString();
        }
    }
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        for (const ClockLayout layout : {kTimestampLayout, kSubStationLayout}) {
            char16_t buf[kMaxTimestampLength + 8];
            const int n = writeTimestamp(buf, value, layout);
            const QStringView out(buf, n);
            const qsizetype colon = out.indexOf(u':');
            if (n > kMaxTimestampLength || colon < layout.minHourDigits
                || n != colon + 7 + layout.fractionDigits)
                return "a written time has the wrong shape: " + out.toString().toStdString();
            for (qsizetype i = 0; i < n; ++i) {
                const bool digit = out[i] >= u'0' && out[i] <= u'9';
                const bool separator = i == colon || i == colon + 3 || i == colon + 6;
                if (digit == separator)
                    return "a written time has the wrong shape: " + out.toString().toStdString();
            }
        }
    }
    return std::string();
}
