// LRC lyrics: the [mm:ss.xx] stamps that begin a line (one or several) and
// the <mm:ss.xx> word stamps after them; ID tags such as [ar:...] and
// [offset:+500] stay as they are.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

namespace {

// A stamp as written: [-]m:ss[.f] or, in the hour form, [-]h:mm:ss[.f],
// with one to three fraction digits. The minutes of the first form take
// any number of digits, as players read them (75:00.00 is 75 minutes).
struct Stamp
{
    double milliseconds = 0; // negative where a sign stands before it
    int leadDigits = 0;      // the digits of its first field, kept as the least written
    int fractionDigits = 0;
    bool hasHours = false;
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The digits at t[*at...], moving *at past them; false for none or for a
// number past the latest time.
bool readNumber(QStringView t, qsizetype *at, qint64 *value, int *digits)
{
    const qsizetype from = *at;
    qint64 v = 0;
    while (*at < t.size() && isDigit(t[*at])) {
        v = v * 10 + (t[*at].unicode() - u'0');
        if (double(v) > kLatestWrittenMs)
            return false;
        ++*at;
    }
    *value = v;
    *digits = int(*at - from);
    return *digits > 0;
}

// Two digits up to 59 after a colon at t[*at].
bool readSixtieth(QStringView t, qsizetype *at, qint64 *value)
{
    int digits = 0;
    if (*at >= t.size() || t[*at] != u':')
        return false;
    ++*at;
    return readNumber(t, at, value, &digits) && digits == 2 && *value <= 59;
}

// A stamp that is the whole text.
bool readStamp(QStringView t, Stamp *stamp)
{
    qsizetype at = t.startsWith(u'-') ? 1 : 0;
    qint64 lead = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    if (!readNumber(t, &at, &lead, &stamp->leadDigits) || !readSixtieth(t, &at, &seconds))
        return false;
    stamp->hasHours = at < t.size() && t[at] == u':';
    if (stamp->hasHours) {
        minutes = seconds;
        if (!readSixtieth(t, &at, &seconds))
            return false;
    }
    qint64 fraction = 0;
    stamp->fractionDigits = 0;
    if (at < t.size() && t[at] == u'.') {
        ++at;
        if (!readNumber(t, &at, &fraction, &stamp->fractionDigits) || stamp->fractionDigits > 3)
            return false;
    }
    if (at != t.size())
        return false;
    const double leadMs = double(lead) * (stamp->hasHours ? 3600000.0 : 60000.0);
    const double scale = stamp->fractionDigits == 1 ? 100 : stamp->fractionDigits == 2 ? 10 : 1;
    const double total = leadMs + double(minutes * 60000 + seconds * 1000) + double(fraction) * scale;
    if (total > kLatestWrittenMs)
        return false;
    stamp->milliseconds = t.startsWith(u'-') ? -total : total;
    return true;
}

// Appends value with at least width digits.
void appendNumber(QString &out, qint64 value, int width)
{
    const QString digits = QString::number(value);
    for (qsizetype i = digits.size(); i < width; ++i)
        out += u'0';
    out += digits;
}

// The moved time in the shape of the old stamp: its form (with hours or
// without), at least its lead digits, and its fraction digits. The time is
// rounded once to whole milliseconds and those, half up, to the digits
// written, as the other formats' centiseconds are; it is never negative.
QString stampText(double moved, const Stamp &old)
{
    const qint64 ms = qint64(writtenMs(moved));
    const qint64 unit = old.fractionDigits == 3 ? 1 : old.fractionDigits == 2 ? 10 : old.fractionDigits == 1 ? 100 : 1000;
    const qint64 rounded = (ms + unit / 2) / unit * unit;
    QString out;
    if (old.hasHours) {
        appendNumber(out, rounded / 3600000, old.leadDigits);
        out += u':';
        appendNumber(out, rounded / 60000 % 60, 2);
    } else {
        appendNumber(out, rounded / 60000, old.leadDigits);
    }
    out += u':';
    appendNumber(out, rounded / 1000 % 60, 2);
    if (old.fractionDigits > 0) {
        out += u'.';
        appendNumber(out, rounded % 1000 / unit, old.fractionDigits);
    }
    return out;
}

// Moves the stamp that inside reads and writes it in its place; the time
// as moved.
double retimeStamp(TextEditor &editor, RewritePass &pass, QStringView inside, const Stamp &stamp)
{
    const double moved = pass.move(stamp.milliseconds);
    editor.replace(editor.positionOf(inside), inside.size(), stampText(moved, stamp));
    return moved;
}

// Retimes the <stamp> word stamps of the text after a line's stamps. Each
// ">" closes at most the last "<" before it, so the text is looked at once.
void retimeWordStamps(TextEditor &editor, RewritePass &pass, QStringView text)
{
    for (qsizetype from = 0;;) {
        const qsizetype close = indexOfChar(text, u'>', from);
        if (close < 0)
            return;
        const qsizetype before = text.sliced(from, close - from).lastIndexOf(u'<');
        if (before >= 0) {
            const QStringView inside = text.sliced(from + before + 1, close - from - before - 1);
            Stamp stamp;
            if (!inside.startsWith(u'-') && readStamp(inside, &stamp))
                retimeStamp(editor, pass, inside, stamp);
        }
        from = close + 1;
    }
}

// Where the lyric begins after the stamps that begin a line (the line's
// length when nothing follows them), or -1 when the line begins with none:
// they stand one after another, blanks between them allowed, and the first
// bracket that holds no stamp (an ID tag, a note in brackets) ends them.
qsizetype lyricStart(QStringView line, WhiteSpace blank)
{
    qsizetype at = 0;
    qsizetype lyric = -1;
    Stamp stamp;
    for (;;) {
        while (at < line.size() && isWhiteSpace(line[at], blank))
            ++at;
        if (at >= line.size() || line[at] != u'[')
            break;
        const qsizetype close = indexOfChar(line, u']', at + 1);
        if (close < 0 || !readStamp(line.sliced(at + 1, close - at - 1), &stamp))
            break;
        at = close + 1;
        lyric = at;
    }
    return lyric;
}

} // namespace

qsizetype firstLrcLine(QStringView text, WhiteSpace blank)
{
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = indexOfChar(text, u'\n', start);
        if (end < 0)
            end = text.size();
        if (lyricStart(text.sliced(start, end - start), blank) >= 0)
            return start;
        start = end + 1;
    }
    return -1;
}

RewriteResult retimeLrc(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    const auto findBracket = [](QStringView text, qsizetype from) { return indexOfChar(text, u'[', from); };
    forEachLineWith(text, findBracket, [&](QStringView line) {
        const qsizetype lyricAt = lyricStart(line, blank);
        if (lyricAt < 0)
            return;
        const QStringView lyric = line.sliced(lyricAt);
        const bool shown = !trimmedView(lyric, blank).isEmpty();
        // Each stamp shows the lyric from its time until the next line's; a
        // stamp without a lyric only clears the one before it.
        for (qsizetype at = indexOfChar(line, u'['); at >= 0 && at < lyricAt; at = indexOfChar(line, u'[', at + 1)) {
            const qsizetype close = indexOfChar(line, u']', at + 1);
            const QStringView inside = line.sliced(at + 1, close - at - 1);
            Stamp stamp;
            readStamp(inside, &stamp);
            pass.beginCue(stamp.milliseconds);
            const double moved = retimeStamp(editor, pass, inside, stamp);
            if (shown)
                pass.addCue(moved, std::nan(""));
            at = close;
        }
        retimeWordStamps(editor, pass, lyric);
    });
    editor.finish();
    return pass.finish(std::move(text));
}
