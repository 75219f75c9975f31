// SubViewer 2 and 1: a SubViewer 2 cue's timing line is two clock times
// joined by a comma (00:00:20.19,00:00:22.59, or the seven-digit fractions
// .NET writers give); SubViewer 1 gives each cue's start and end on lines
// of their own ([00:00:20]). Only the times are replaced, each in its own
// shape; the [INFORMATION] header and its tags, and [br] in the text, stay.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

namespace {

// The most fraction digits read: 100 ns, as .NET's "fffffff" writes them.
constexpr int kMostFractionDigits = 7;

// A clock time as written: [-]h:mm:ss with an optional fraction after ".".
struct Clock
{
    QStringView text;
    double milliseconds = 0; // negative where a sign stands before it
    int hourDigits = 0;      // kept as the least written
    int fractionDigits = 0;
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The digits at t[*at...], moving *at past them; false for none or more than most.
bool readDigits(QStringView t, qsizetype *at, int most, double *value, int *count)
{
    const qsizetype from = *at;
    double v = 0;
    while (*at < t.size() && isDigit(t[*at]) && *at - from < most)
        v = v * 10 + (t[(*at)++].unicode() - u'0');
    *value = v;
    *count = int(*at - from);
    return *count > 0 && !(*at < t.size() && isDigit(t[*at]));
}

// ":" and two digits up to 59.
bool readSixtieth(QStringView t, qsizetype *at, double *value)
{
    int digits = 0;
    if (*at >= t.size() || t[*at] != u':')
        return false;
    ++*at;
    return readDigits(t, at, 2, value, &digits) && digits == 2 && *value <= 59;
}

// A clock time that is the whole text; fractions only where allowed.
bool readClock(QStringView t, bool fractionAllowed, Clock *clock)
{
    const bool negative = t.startsWith(u'-');
    qsizetype at = negative ? 1 : 0;
    double hours = 0;
    double minutes = 0;
    double seconds = 0;
    if (!readDigits(t, &at, kMaxHourDigits, &hours, &clock->hourDigits) || !readSixtieth(t, &at, &minutes)
        || !readSixtieth(t, &at, &seconds))
        return false;
    double fraction = 0;
    clock->fractionDigits = 0;
    if (fractionAllowed && at < t.size() && t[at] == u'.') {
        ++at;
        if (!readDigits(t, &at, kMostFractionDigits, &fraction, &clock->fractionDigits))
            return false;
    }
    if (at != t.size())
        return false;
    const double total = ((hours * 60 + minutes) * 60 + seconds) * 1000
            + fraction * std::pow(10.0, 3 - clock->fractionDigits);
    if (total > kLatestWrittenMs)
        return false;
    clock->text = t;
    clock->milliseconds = negative ? -total : total;
    return true;
}

// A SubViewer 2 timing line: two clock times and a comma, blanks around
// them allowed.
bool readTimingLine(QStringView line, WhiteSpace blank, Clock *start, Clock *end)
{
    const qsizetype comma = indexOfChar(line, u',');
    return comma >= 0 && readClock(trimmedView(line.first(comma), blank), true, start)
            && readClock(trimmedView(line.sliced(comma + 1), blank), true, end);
}

// A SubViewer 1 time line: [hh:mm:ss] alone.
bool readStampLine(QStringView line, WhiteSpace blank, Clock *clock)
{
    const QStringView t = trimmedView(line, blank);
    return t.size() > 2 && t.startsWith(u'[') && t.endsWith(u']') && readClock(t.sliced(1, t.size() - 2), false, clock);
}

void appendNumber(QString &out, qint64 value, int width)
{
    const QString digits = QString::number(value);
    for (qsizetype i = digits.size(); i < width; ++i)
        out += u'0';
    out += digits;
}

// The milliseconds a fraction digit stands for, to three digits (1000 for none).
qint64 fractionUnitMs(int digits)
{
    return digits >= 3 ? 1 : digits == 2 ? 10 : digits == 1 ? 100 : 1000;
}

// A moved time past three fraction digits: its whole milliseconds, and the
// digits below them, units of a millisecond's belowUnits-th, rounded once.
// Never negative.
void splitBelowMilliseconds(double moved, qint64 belowUnits, qint64 *ms, qint64 *below)
{
    const double clamped = moved > 0 ? qMin(moved, kLatestWrittenMs) : 0;
    const double whole = std::floor(clamped);
    const double rest = (clamped - whole) * double(belowUnits);
    *ms = qint64(whole);
    *below = qint64(rest) + (rest - std::floor(rest) >= 0.5 ? 1 : 0);
    if (*below == belowUnits) {
        ++*ms;
        *below = 0;
    }
}

// The moved time in the old one's shape: at least its hour digits, and its
// fraction digits. To three digits the time is rounded once to whole
// milliseconds and those, half up, to the digits written, as centiseconds
// are elsewhere; beyond three, once to the last digit written. Never
// negative.
QString clockText(double moved, const Clock &old)
{
    const int digits = old.fractionDigits;
    qint64 ms = 0;
    qint64 below = 0;
    qint64 belowUnits = 1;
    for (int i = 3; i < digits; ++i)
        belowUnits *= 10;
    if (digits <= 3) {
        const qint64 unit = fractionUnitMs(digits);
        ms = (qint64(writtenMs(moved)) + unit / 2) / unit * unit;
    } else {
        splitBelowMilliseconds(moved, belowUnits, &ms, &below);
    }
    QString out;
    appendNumber(out, ms / 3600000, old.hourDigits);
    out += u':';
    appendNumber(out, ms / 60000 % 60, 2);
    out += u':';
    appendNumber(out, ms / 1000 % 60, 2);
    if (digits == 0)
        return out;
    out += u'.';
    appendNumber(out, ms % 1000 / fractionUnitMs(digits), qMin(digits, 3));
    if (digits > 3)
        appendNumber(out, below, digits - 3);
    return out;
}

double retimeClock(TextEditor &editor, RewritePass &pass, const Clock &clock)
{
    const double moved = pass.move(clock.milliseconds);
    editor.replace(editor.positionOf(clock.text), clock.text.size(), clockText(moved, clock));
    return moved;
}

} // namespace

qsizetype firstSubViewerLine(QStringView text, WhiteSpace blank)
{
    Clock start;
    Clock end;
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype lineEnd = indexOfChar(text, u'\n', at);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = text.sliced(at, lineEnd - at);
        if (readTimingLine(line, blank, &start, &end) || readStampLine(line, blank, &start))
            return at;
        at = lineEnd + 1;
    }
    return -1;
}

RewriteResult retimeSubViewer(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    // A SubViewer 1 cue's start waits for its end: the stamps alternate.
    double openStart = std::nan("");
    const auto findColon = [](QStringView text, qsizetype from) { return indexOfChar(text, u':', from); };
    forEachLineWith(text, findColon, [&](QStringView line) {
        Clock start;
        Clock end;
        if (readTimingLine(line, blank, &start, &end)) {
            pass.beginCue(start.milliseconds);
            const double movedStart = retimeClock(editor, pass, start);
            pass.addCue(movedStart, retimeClock(editor, pass, end));
            return;
        }
        if (!readStampLine(line, blank, &start))
            return;
        if (std::isnan(openStart)) {
            pass.beginCue(start.milliseconds);
            openStart = retimeClock(editor, pass, start);
            return;
        }
        pass.addCue(openStart, retimeClock(editor, pass, start));
        openStart = std::nan("");
    });
    if (!std::isnan(openStart))
        pass.addCue(openStart, std::nan(""));
    editor.finish();
    return pass.finish(std::move(text));
}
