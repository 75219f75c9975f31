#include "properties/rewrite_properties.h"
#include "properties/ttml_timeline.h"

#include "formats/formats.h"
#include "input/text_encoding.h"
#include "helpers/white_space.h"
#include "formats/rewrite_pass.h"
#include "timing/timestamp.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <string_view>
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

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

std::string show(QStringView text)
{
    return text.left(200).toString().toStdString();
}

// Whether the number at line[from...] is the value of a Start= or End=
// attribute (in any letter case, quoted or not), as SAMI writes its times
// in milliseconds. A tag may run over several lines: a number that opens
// its line, or follows only "=" there, may belong to a name on a line
// above, unless a colon goes on with it as in a clock time.
bool isMillisecondsValue(QStringView line, qsizetype from)
{
    qsizetype end = from;
    while (end < line.size() && isDigit(line[end]))
        ++end;
    const bool plain = end == line.size() || line[end] != u':';
    qsizetype at = from;
    if (at > 0 && (line[at - 1] == u'"' || line[at - 1] == u'\''))
        --at;
    // Any white space around "=", as the rewriter (and strtol in players)
    // passes it: form feeds too.
    while (at > 0 && isWhiteSpace(line[at - 1]))
        --at;
    if (at == 0)
        return plain;
    if (line[at - 1] != u'=')
        return false;
    --at;
    while (at > 0 && isWhiteSpace(line[at - 1]))
        --at;
    if (at == 0)
        return plain;
    const QStringView before = line.first(at);
    return before.endsWith(u"start", Qt::CaseInsensitive) || before.endsWith(u"end", Qt::CaseInsensitive);
}

} // namespace

// A clock time found by its shape: digits, one to three more groups of
// digits after colons, and an optional fraction after "." or ",".
std::vector<TimeToken> timeTokens(QStringView line, CommaFraction comma)
{
    std::vector<TimeToken> tokens;
    const qsizetype n = line.size();
    const auto digitAt = [&](qsizetype i) { return i >= 0 && i < n && isDigit(line[i]); };
    qsizetype i = 0;
    while (i < n) {
        // A time starts at a digit that does not continue a number or a
        // group of digits after a colon.
        if (!digitAt(i) || digitAt(i - 1) || (i > 0 && line[i - 1] == u':' && digitAt(i - 2))) {
            ++i;
            continue;
        }
        const qsizetype from = i;
        // A Start= or End= value is its digits alone, as SAMI's readers
        // take it: "976:00" is 976 ms and some text.
        if (isMillisecondsValue(line, from)) {
            double value = 0;
            while (digitAt(i))
                value = value * 10 + (line[i++].unicode() - u'0');
            tokens.push_back({from, i - from, value / 1000, 3});
            continue;
        }
        std::vector<double> groups;
        std::vector<qsizetype> widths;
        for (;;) {
            double value = 0;
            const qsizetype start = i;
            // A group takes all its digits, as hours of any length do.
            while (digitAt(i))
                value = value * 10 + (line[i++].unicode() - u'0');
            groups.push_back(value);
            widths.push_back(i - start);
            if (groups.size() < 4 && i + 1 < n && line[i] == u':' && digitAt(i + 1)) {
                ++i;
                continue;
            }
            break;
        }
        if (groups.size() < 2)
            continue;
        // A fraction after "." or ",": one to three digits that end the
        // time (and do not start the next group of another one).
        int fractionDigits = 0;
        double fraction = 0;
        if (groups.size() <= 3 && i + 1 < n && (line[i] == u'.' || line[i] == u',')) {
            qsizetype f = i + 1;
            while (digitAt(f) && f - i <= 3)
                ++f;
            const bool allowed = line[i] == u'.' || comma == CommaFraction::OneToThreeDigits
                    || (comma == CommaFraction::ThreeDigits && f - i == 4);
            if (allowed && f > i + 1 && f - i <= 4 && !digitAt(f) && !(f < n && line[f] == u':')) {
                double scale = 1;
                for (qsizetype k = i + 1; k < f; ++k) {
                    scale /= 10;
                    fraction += (line[k].unicode() - u'0') * scale;
                }
                fractionDigits = int(f - i - 1);
                i = f;
            }
        }
        if (groups.size() == 4) { // a VobSub index time: the last group is the fraction
            fractionDigits = int(widths[3]);
            double scale = 1;
            for (int k = 0; k < fractionDigits; ++k)
                scale /= 10;
            fraction = groups[3] * scale;
            groups.pop_back();
        }
        double seconds = 0;
        for (const double g : groups)
            seconds = seconds * 60 + g;
        // A sign that opens a bracket's time is the time's: LRC reads
        // [-00:01.50], and writes it again without the sign.
        if (from >= 2 && line[from - 1] == u'-' && (line[from - 2] == u'[' || line[from - 2] == u'<')) {
            tokens.push_back({from - 1, i - from + 1, -(seconds + fraction), fractionDigits});
            continue;
        }
        tokens.push_back({from, i - from, seconds + fraction, fractionDigits});
    }
    return tokens;
}

// The line with its times replaced by "T" and its ASCII white space
// removed: what a rewrite must not change.
QString lineSkeleton(QStringView line, const std::vector<TimeToken> &tokens, WhiteSpace blank)
{
    QString out;
    qsizetype at = 0;
    for (const TimeToken &t : tokens) {
        out += line.sliced(at, t.from - at);
        out += u'T';
        at = t.from + t.length;
    }
    out += line.sliced(at);
    out.removeIf([&](QChar c) { return isWhiteSpace(c, blank); });
    return out;
}

namespace {

std::string checkTokens(double speed, double delayMs, bool checkTimes, QStringView before, QStringView after,
                        const std::vector<TimeToken> &old, const std::vector<TimeToken> &now, WhiteSpace blank)
{
    if (old.empty())
        return "a line without a time changed: " + show(before) + " => " + show(after);
    if (old.size() != now.size() || lineSkeleton(before, old, blank) != lineSkeleton(after, now, blank))
        return "a line changed beyond its times: " + show(before) + " => " + show(after);
    if (!checkTimes)
        return std::string();
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (before.sliced(old[i].from, old[i].length) == after.sliced(now[i].from, now[i].length))
            continue;
        const double mapped = ((old[i].seconds * 1000) * speed + delayMs) / 1000;
        if (mapped > kLatestWrittenSeconds)
            continue; // written as the latest time
        const double expected = mapped > 0 ? mapped : 0;
        double precision = 0.5; // half the last digit written
        for (int k = 0; k < now[i].fractionDigits; ++k)
            precision /= 10;
        if (now[i].fractionDigits == 2)
            precision += 0.0005; // milliseconds first, then centiseconds
        if (std::fabs(now[i].seconds - expected) > precision + 1e-9 * (1 + expected))
            return "a written time is not the mapped one: " + show(before) + " => " + show(after);
    }
    return std::string();
}

} // namespace

std::string checkRetimedLine(double speed, double delayMs, bool checkTimes, QStringView before,
                             QStringView after, WhiteSpace blank)
{
    // A comma may end a time or start its fraction: every reading of both
    // lines is tried, and the line passes when one pairs them.
    std::string problem;
    const CommaFraction readings[] = {CommaFraction::OneToThreeDigits, CommaFraction::ThreeDigits, CommaFraction::Never};
    for (const CommaFraction beforeComma : readings) {
        for (const CommaFraction afterComma : readings) {
            const std::vector<TimeToken> old = timeTokens(before, beforeComma);
            const std::vector<TimeToken> now = timeTokens(after, afterComma);
            problem = checkTokens(speed, delayMs, checkTimes, before, after, old, now, blank);
            if (problem.empty())
                return problem;
        }
    }
    return problem;
}

std::string rowName(const SubtitleFormat &format)
{
    std::string name(format.extension.data(), std::size_t(format.extension.size()));
    if (formatWithExtension(QString(format.extension)) == &format)
        return name;
    name += '-';
    for (const char c : std::string_view(format.name.data(), std::size_t(format.name.size()))) {
        if (c != ' ')
            name += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// A SubViewer line the rewrite changed: a timing line of two clock times
// (SubViewer 2) or one time in brackets (SubViewer 1), a "-" before a time
// making it negative; only the times changed, each the mapped one in at
// least the old one's hour digits and exactly its fraction digits (up to
// the seven .NET writers emit), never negative.
std::string checkSubViewerLine(double speed, double delayMs, QStringView before, QStringView after)
{
    static const QRegularExpression line(QStringLiteral(
            "^(\\s*\\[?)(-?)(\\d+):(\\d\\d):(\\d\\d)(?:\\.(\\d+))?(?:(\\s*,\\s*)(-?)(\\d+):(\\d\\d):(\\d\\d)"
            "(?:\\.(\\d+))?)?(\\]?\\s*)$"));
    const QRegularExpressionMatch old = line.match(before.toString());
    const QRegularExpressionMatch now = line.match(after.toString());
    const std::string shown = show(before) + " => " + show(after);
    if (!old.hasMatch() || !now.hasMatch())
        return "a line without a SubViewer time changed: " + shown;
    if (old.captured(1) != now.captured(1) || old.captured(7) != now.captured(7) || old.captured(13) != now.captured(13)
        || !now.captured(2).isEmpty() || !now.captured(8).isEmpty())
        return "a line changed beyond its times: " + shown;
    for (const int at : {2, 8}) {
        if (old.captured(at + 1).isEmpty())
            continue;
        const auto seconds = [&](const QRegularExpressionMatch &m) {
            const QString fraction = m.captured(at + 4);
            return (m.captured(at + 1).toDouble() * 60 + m.captured(at + 2).toDouble()) * 60 + m.captured(at + 3).toDouble()
                    + (fraction.isEmpty() ? 0 : fraction.toDouble() / std::pow(10.0, double(fraction.size())));
        };
        const double was = (old.captured(at).isEmpty() ? 1 : -1) * seconds(old);
        const int digits = int(old.captured(at + 4).size());
        if (int(now.captured(at + 4).size()) != digits || now.captured(at + 1).size() < old.captured(at + 1).size())
            return "a time changed its shape: " + shown;
        const double mapped = ((was * 1000) * speed + delayMs) / 1000;
        if (!(mapped <= kLatestWrittenSeconds))
            continue; // written as the latest time
        const double expected = std::max(0.0, mapped);
        // Half the last digit, and to three digits milliseconds first.
        const double precision = 0.5 / std::pow(10.0, digits) + (digits < 3 ? 0.0005 : 0) + 1e-9 * (1 + expected);
        if (std::fabs(seconds(now) - expected) > precision)
            return "a written time is not the mapped one: " + shown;
    }
    return std::string();
}

std::string checkNumberPairLine(double speed, double delayMs, QStringView before, QStringView after,
                                double framesPerSecond)
{
    static const QRegularExpression pair(
            QStringLiteral("^(\\s*[{\\[]\\s*)(-?\\d+)(\\s*[}\\]]\\s*[{\\[]\\s*)(-?\\d*)(\\s*[}\\]].*)$"),
            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch old = pair.match(before.toString());
    const QRegularExpressionMatch now = pair.match(after.toString());
    const std::string shown = show(before) + " => " + show(after);
    if (!old.hasMatch() || !now.hasMatch())
        return "a line without a pair of numbers changed: " + shown;
    for (const int kept : {1, 3, 5}) {
        if (old.captured(kept) != now.captured(kept))
            return "a line changed beyond its numbers: " + shown;
    }
    for (const int number : {2, 4}) {
        if (old.captured(number).isEmpty() && now.captured(number).isEmpty())
            continue;
        const double was = old.captured(number).toDouble();
        const double is = now.captured(number).toDouble();
        const double unitMs = framesPerSecond > 0 ? 1000 / framesPerSecond : 100;
        const double moved = (was * unitMs) * speed + delayMs;
        if (!(moved <= kLatestWrittenMs))
            continue; // written as the latest time
        // Half a unit, and for deciseconds half a millisecond more.
        const double expected = std::max(0.0, moved / unitMs);
        const double precision = 0.5 + (framesPerSecond > 0 ? 0 : 0.005);
        if (std::fabs(is - expected) > precision + 1e-9 * (1 + expected))
            return "a number is not the mapped one: " + shown;
    }
    return std::string();
}

namespace {

// Every time of a TTML output where the mapping puts the input's on the
// timeline (see ttml_timeline.h), where both are read as XML; a time that
// would lie before what it counts from lies on it.
std::string checkTtmlTimes(const Mapping &mapping, const QString &input, const QString &output)
{
    std::vector<TimedValue> before;
    std::vector<TimedValue> after;
    QString error;
    // Character references and a document type's entities are decoded by
    // the XML reader and read by no subtitle tool: only plain texts count.
    if (input.contains(u'&') || input.contains(u"<!DOCTYPE") || !ttmlTimeline(input, &before, &error))
        return std::string();
    if (!ttmlTimeline(output, &after, &error))
        return "the output is no longer well-formed XML: " + error.toStdString();
    if (before.size() != after.size())
        return "the number of timed attributes changed";
    for (std::size_t i = 0; i < before.size(); ++i) {
        const TimedValue &in = before[i];
        const TimedValue &out = after[i];
        const std::string shown = in.attribute.toStdString() + "=\"" + show(in.value) + "\" => \"" + show(out.value) + '"';
        if (!in.readable) {
            if (out.value != in.value)
                return "an unreadable time changed: " + shown;
            continue;
        }
        if (!out.readable)
            return "a time was written unreadable: " + shown;
        const double mapped = in.atMs * mapping.speed + mapping.delayMs;
        if (std::isnan(in.atMs) || std::isnan(out.referenceMs) || !(std::fabs(mapped) < 1e12)
            || std::fabs(mapped) / (2 * out.halfUnitMs) > 4e15)
            continue; // after an element whose end is not known, or beyond the counts written exactly
        const double expected = std::max(std::max(mapped, 0.0), out.referenceMs);
        if (std::fabs(out.atMs - expected) > out.halfUnitMs + 1e-6 * (1 + std::fabs(expected)))
            return "a written time is not the mapped one: " + shown;
    }
    return std::string();
}

// TTML's properties: the lines and everything but the values of begin,
// end and dur are kept, the times are the mapped ones, and a second pass
// at speed 1 and delay 0 changes nothing.
std::string checkTtmlProperties(const SubtitleFormat &format, const Mapping &mapping, const QString &input,
                                WhiteSpace blank)
{
    const TimeMapping moving{mapping.speed, mapping.delayMs};
    const RewriteResult result = format.rewrite(input, {moving, blank});
    if (result.text.count(u'\n') != input.count(u'\n'))
        return "the number of lines changed";
    if (ttmlSkeleton(result.text) != ttmlSkeleton(input))
        return "more than the times changed: " + show(input) + " => " + show(result.text);
    const std::string problem = checkTtmlTimes(mapping, input, result.text);
    if (!problem.empty())
        return problem;
    // A time of more digits than a double holds exactly is rounded again by
    // a second pass, as the times themselves are checked only within them.
    std::vector<TimedValue> written;
    QString error;
    if (!ttmlTimeline(result.text, &written, &error))
        return std::string();
    for (const TimedValue &value : written) {
        if (value.readable && !(std::fabs(value.atMs) / (2 * value.halfUnitMs) <= 4e15))
            return std::string();
    }
    const TimeMapping unmoved;
    if (format.rewrite(result.text, {unmoved, blank}).text != result.text)
        return "a second pass at speed 1 changed the text: " + show(result.text);
    return std::string();
}

} // namespace

std::string checkRewriteProperties(const SubtitleFormat &format, const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return std::string();
    const Mapping mapping = kMappings[data[0] % (sizeof kMappings / sizeof kMappings[0])];
    DecodedText decoded;
    if (!decodeInput(QByteArrayView(data + 1, qsizetype(size - 1)), &decoded))
        return std::string(); // UTF-32 that is refused before any rewriter sees it
    const QString &input = decoded.text;
    const TextEncoding encoding = decoded.encoding;
    if (format.name == QLatin1StringView("TTML"))
        return checkTtmlProperties(format, mapping, input, whiteSpaceFor(encoding));

    const TimeMapping moving{mapping.speed, mapping.delayMs};
    // Frames count at the text's own rate, else at this one.
    constexpr double kGivenFramesPerSecond = 25;
    const RewriteResult result = format.rewrite(input, {moving, whiteSpaceFor(encoding), false, kGivenFramesPerSecond});
    const bool numberPairs = format.name == QLatin1StringView("MicroDVD") || format.name == QLatin1StringView("MPL2");
    double framesPerSecond = 0;
    if (format.ownFrameRate) {
        framesPerSecond = format.ownFrameRate(input, whiteSpaceFor(encoding));
        framesPerSecond = framesPerSecond > 0 ? framesPerSecond : kGivenFramesPerSecond;
    }
    const QStringList before = input.split(u'\n');
    const QStringList after = result.text.split(u'\n');
    if (before.size() != after.size())
        return "the number of lines changed";
    // An index file's own offset line raises the delay for the lines below
    // it; the times are checked against the mapping only without one.
    const bool delayKept = result.fileOffsetMs == 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] == after[i] || after[i] == QStringLiteral("# ") + before[i])
            continue;
        const std::string problem = numberPairs
                ? checkNumberPairLine(mapping.speed, mapping.delayMs, before[i], after[i], framesPerSecond)
                : format.name == QLatin1StringView("SubViewer")
                ? checkSubViewerLine(mapping.speed, mapping.delayMs, before[i], after[i])
                : checkRetimedLine(mapping.speed, mapping.delayMs, delayKept, before[i], after[i], whiteSpaceFor(encoding));
        if (!problem.empty())
            return problem;
    }

    const TimeMapping unmoved;
    const RewriteResult again = format.rewrite(result.text, {unmoved, whiteSpaceFor(encoding), false, kGivenFramesPerSecond});
    if (again.fileOffsetMs != 0)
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
        if (!(seconds >= 0 && seconds <= kLatestWrittenSeconds))
            return "a time read lies beyond the latest written: " + text.toStdString();
        const ClockLayout layouts[] = {kTimestampLayout, kSubRipLayout, kIndexLayout, kSubStationLayout};
        for (const ClockLayout layout : layouts) {
            QString written;
            appendTimestamp(written, seconds, layout);
            double back = -1;
            const double precision = layout.fractionDigits == 2 ? 0.005 : 0.0005;
            // Whatever is written reads back, hours past 23 and all; the
            // seconds of the largest times keep a millisecond to some ulps.
            if (!readTimestamp(written, &back) || std::fabs(back - seconds) > precision + 1e-9 + 1e-15 * seconds)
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
