// WebVTT: the two times of each cue timing line and the <timestamps> inside
// cue text; the header and NOTE, STYLE and REGION blocks stay as they are.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

namespace {

constexpr QStringView kArrow = u"-->";

// A WebVTT time as players read it, at the start of a text: hours of one
// or more digits and ":" (optional), minutes and seconds of two digits up
// to 59, "." and three digits. When lenient, also as ffmpeg reads times
// that browsers reject: fields of one or more digits and a fraction of one
// to three. Whatever follows at once (cue settings) is not read, but for a
// colon, which makes the text no time. hourDigits is 0 without hours;
// length is the text read.
struct CueTime
{
    double milliseconds = 0;
    int hourDigits = 0;
    qsizetype length = 0;
};

enum class Reading { Strict, Lenient };

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads the digits at t[at...] into *value (held above the written range
// once it passes it); returns their count.
qsizetype readDigits(QStringView t, qsizetype at, qint64 *value)
{
    constexpr qint64 kBeyond = qint64(kLatestWrittenMs) + 1;
    qint64 v = 0;
    qsizetype i = at;
    for (; i < t.size() && isDigit(t[i]); ++i)
        v = qMin(v * 10 + (t[i].unicode() - u'0'), kBeyond);
    *value = v;
    return i - at;
}

int twoDigits(const char16_t *p)
{
    return (p[0] - u'0') * 10 + (p[1] - u'0');
}

// The usual shapes mm:ss.zzz and hh:mm:ss.zzz, not followed by a digit or a
// colon, read directly; the general steps below give the same result.
bool readUsualCueTime(QStringView t, CueTime *time)
{
    const char16_t *const d = t.utf16();
    const qsizetype n = t.size();
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (n < 9 || !digit(d[0]) || !digit(d[1]) || d[2] != u':' || !digit(d[3]) || !digit(d[4]))
        return false;
    int hours = 0;
    const char16_t *p = d; // mm:ss.zzz
    if (d[5] == u':') {
        if (n < 12)
            return false;
        hours = twoDigits(d);
        p = d + 3;
    }
    const qsizetype length = p - d + 9;
    if (p[5] != u'.' || !digit(p[3]) || !digit(p[4]) || !digit(p[6]) || !digit(p[7]) || !digit(p[8])
        || (length < n && (digit(d[length]) || d[length] == u':')))
        return false;
    const int minutes = twoDigits(p);
    const int seconds = twoDigits(p + 3);
    if (minutes > 59 || seconds > 59)
        return false;
    time->milliseconds = double(((hours * 60 + minutes) * 60 + seconds) * 1000 + (p[6] - u'0') * 100 + twoDigits(p + 7));
    time->hourDigits = p == d ? 0 : 2;
    time->length = length;
    return true;
}

// Whether the fields read (count of them, of digits[] digits each) and a
// fraction of fractionDigits digits have a shape the reading takes.
bool hasShape(Reading reading, int count, const qsizetype *digits, const qint64 *fields, qsizetype fractionDigits)
{
    if (reading == Reading::Lenient)
        return fractionDigits >= 1 && fractionDigits <= 3;
    // Two-digit minutes and seconds; without hours, the first field is
    // the minutes only when it is two digits up to 59.
    const bool minutesFirst = count == 2 && digits[0] == 2 && fields[0] <= 59;
    return fractionDigits == 3 && digits[count - 1] == 2 && (count == 3 ? digits[1] == 2 : minutesFirst);
}

bool readCueTime(QStringView t, Reading reading, CueTime *time)
{
    if (readUsualCueTime(t, time))
        return true;
    qint64 fields[3];
    qsizetype digits[3];
    int count = 0;
    qsizetype at = 0;
    for (;;) {
        digits[count] = readDigits(t, at, &fields[count]);
        if (digits[count] == 0)
            return false;
        at += digits[count++];
        if (count == 3 || at >= t.size() || t[at] != u':')
            break;
        ++at;
    }
    if (count < 2 || at >= t.size() || t[at] != u'.')
        return false;
    qint64 fraction = 0;
    const qsizetype fractionDigits = readDigits(t, at + 1, &fraction);
    at += 1 + fractionDigits;
    if (at < t.size() && t[at] == u':')
        return false; // the fraction would start a longer time: 00:18.60:08:53.375 is none
    if (!hasShape(reading, count, digits, fields, fractionDigits))
        return false;
    const qint64 minutes = fields[count - 2];
    const qint64 seconds = fields[count - 1];
    if (minutes > 59 || seconds > 59)
        return false;
    const qint64 hours = count == 3 ? fields[0] : 0;
    if (hours > qint64(kLatestWrittenSeconds) / 3600)
        return false;
    const qint64 scale = fractionDigits == 1 ? 100 : fractionDigits == 2 ? 10 : 1;
    const qint64 total = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction * scale;
    if (double(total) > kLatestWrittenMs)
        return false;
    time->milliseconds = double(total);
    time->hourDigits = count == 3 ? int(digits[0]) : 0;
    time->length = at;
    return true;
}

// A time that is the whole text.
bool readWholeCueTime(QStringView t, Reading reading, CueTime *time)
{
    return readCueTime(t, reading, time) && time->length == t.size();
}

// Puts rounded, a time as moved, in place of old, in the shape of the old
// time, which is valid WebVTT: without hours while it had none and the new
// time is below an hour, else with at least as many hour digits as it had
// (two when it had none); two-digit minutes and seconds, three fraction
// digits. A valid time written at its own value is written as it stood.
void writeCueTime(TextEditor &editor, QStringView old, const CueTime &time, double rounded)
{
    const ClockLayout layout{time.hourDigits > 0 ? qMin(time.hourDigits, kMaxHourDigits) : 2, 3, '.'};
    char16_t written[kMaxTimestampLength];
    const QStringView text(written, writeTimestampMs(written, rounded, layout));
    const bool dropHours = time.hourDigits == 0 && text.startsWith(u"00:");
    const qsizetype at = editor.positionOf(old);
    // Zeros beyond the most the writer pads with, for a file that had them.
    constexpr QStringView kZeros = u"0000000000000000";
    if (time.hourDigits > kMaxHourDigits) {
        for (qsizetype missing = time.hourDigits - indexOfChar(text, u':'); missing > 0; missing -= kZeros.size())
            editor.replace(at, 0, kZeros.first(qMin(missing, kZeros.size())));
    }
    editor.replace(at, old.size(), dropHours ? text.sliced(3) : text);
}

// Whether a time, as moved, is written other than it was read.
bool isMoved(double moved, const CueTime &time)
{
    return writtenMs(moved) != time.milliseconds;
}

// Moves a time and puts it in place of old; a time the mapping leaves where
// it was stays as it stood. Returns the time as moved.
double retimeCueTime(TextEditor &editor, RewritePass &pass, QStringView old, const CueTime &time)
{
    const double moved = pass.move(time.milliseconds);
    if (isMoved(moved, time))
        writeCueTime(editor, old, time, writtenMs(moved));
    return moved;
}

// Retimes a cue timing line ("start --> end settings"); false when the text
// before the arrow is not a time, which makes it no timing line. The times
// are read leniently, as ffmpeg reads them: that reading gives every strict
// time its own value and shape, and the writer puts the rest in valid shape.
// A line whose times both stay is left as it stood; once one moves, both
// are written, so that a lenient time that stays is not left beside a
// valid one (browsers would still drop the cue).
bool retimeTimingLine(TextEditor &editor, RewritePass &pass, QStringView line, WhiteSpace blank)
{
    const qsizetype arrow = indexOfText(line, kArrow);
    if (arrow < 0)
        return false;
    const QStringView startText = trimmedView(line.first(arrow), blank);
    CueTime start;
    if (!readWholeCueTime(startText, Reading::Lenient, &start))
        return false;
    // The end time is what reads as one after the arrow and its blanks; the
    // cue settings follow it, at once or after blanks.
    const QStringView endPart = trimmedView(line.sliced(arrow + kArrow.size()), blank);
    pass.beginCue(start.milliseconds);
    const double startMoved = pass.move(start.milliseconds);
    CueTime end;
    const bool hasEnd = readCueTime(endPart, Reading::Lenient, &end);
    const double endMoved = hasEnd ? pass.move(end.milliseconds) : std::nan("");
    if (isMoved(startMoved, start) || (hasEnd && isMoved(endMoved, end))) {
        writeCueTime(editor, startText, start, writtenMs(startMoved));
        if (hasEnd)
            writeCueTime(editor, endPart.first(end.length), end, writtenMs(endMoved));
    }
    pass.addCue(startMoved, endMoved);
    return true;
}

// Retimes every <time> tag of a line of cue text. Each ">" closes at most
// the last "<" before it, so the line is looked at once, however many
// brackets it holds.
void retimeTimeTags(TextEditor &editor, RewritePass &pass, QStringView line)
{
    for (qsizetype from = 0;;) {
        const qsizetype close = line.indexOf(u'>', from);
        if (close < 0)
            return;
        const qsizetype before = line.sliced(from, close - from).lastIndexOf(u'<');
        if (before >= 0) {
            const qsizetype open = from + before;
            const QStringView inside = line.sliced(open + 1, close - open - 1);
            CueTime time;
            if (readWholeCueTime(inside, Reading::Strict, &time))
                retimeCueTime(editor, pass, inside, time);
        }
        from = close + 1;
    }
}

} // namespace

RewriteResult retimeVtt(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    // Only the timing lines and the cue text after them hold times: the
    // header, cue identifiers and NOTE, STYLE and REGION blocks do not, and
    // a blank line ends a cue.
    bool inCueText = false;
    forEachLine(text, [&](QStringView line) {
        if (line.isEmpty()) {
            inCueText = false;
        } else if (retimeTimingLine(editor, pass, line, blank)) {
            inCueText = true; // also where it follows cue text without a blank line
        } else if (inCueText) {
            retimeTimeTags(editor, pass, line);
        }
    });
    editor.finish();
    return pass.finish(std::move(text));
}
