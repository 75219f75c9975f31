// WebVTT: the two times of each cue timing line and the <timestamps> inside
// cue text; the header and NOTE, STYLE and REGION blocks stay as they are.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

namespace {

constexpr QStringView kArrow = u"-->";

// A WebVTT time as players read it: an optional hours part of one or more
// digits and ":", then minutes and seconds of two digits up to 59, "." and
// three digits. hourDigits is 0 without hours.
struct CueTime
{
    double milliseconds = 0;
    int hourDigits = 0;
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int twoDigits(QStringView t, qsizetype at)
{
    return (t[at].unicode() - u'0') * 10 + (t[at + 1].unicode() - u'0');
}

bool readCueTime(QStringView t, CueTime *time)
{
    // Hours beyond nine digits would pass the written range long before.
    constexpr qsizetype kMaxHourDigits = 9;
    const qsizetype n = t.size();
    if (n < 9 || n > 10 + kMaxHourDigits)
        return false;
    const QStringView tail = t.last(9); // mm:ss.zzz
    if (!isDigit(tail[0]) || !isDigit(tail[1]) || tail[2] != u':' || !isDigit(tail[3]) || !isDigit(tail[4])
        || tail[5] != u'.' || !isDigit(tail[6]) || !isDigit(tail[7]) || !isDigit(tail[8]))
        return false;
    const int minutes = twoDigits(tail, 0);
    const int seconds = twoDigits(tail, 3);
    if (minutes > 59 || seconds > 59)
        return false;
    qint64 hours = 0;
    if (n > 9) {
        if (t[n - 10] != u':' || n == 10)
            return false;
        for (const QChar c : t.first(n - 10)) {
            if (!isDigit(c))
                return false;
            hours = hours * 10 + (c.unicode() - u'0');
        }
    }
    const int milliseconds = (tail[6].unicode() - u'0') * 100 + twoDigits(tail, 7);
    time->milliseconds = double(((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds);
    time->hourDigits = n > 9 ? int(n - 10) : 0;
    return true;
}

// Puts the mapped time in place of old, in the shape of the old time:
// without hours while it had none and the new time is below an hour, else
// with at least as many hour digits as it had (two when it had none).
double retimeCueTime(TextEditor &editor, RewritePass &pass, QStringView old, const CueTime &time)
{
    const ClockLayout layout{time.hourDigits > 0 ? time.hourDigits : 2, 3, '.'};
    char16_t written[kMaxTimestampLength];
    const double moved = pass.move(time.milliseconds);
    int n = writeTimestampMs(written, moved, layout);
    const QStringView text(written, n);
    const bool dropHours = time.hourDigits == 0 && text.startsWith(u"00:");
    editor.replace(editor.positionOf(old), old.size(), dropHours ? text.sliced(3) : text);
    return moved;
}

// Retimes a cue timing line ("start --> end settings"); false when the text
// before the arrow is not a time, which makes it no timing line.
bool retimeTimingLine(TextEditor &editor, RewritePass &pass, QStringView line, WhiteSpace blank)
{
    const qsizetype arrow = indexOfText(line, kArrow);
    if (arrow < 0)
        return false;
    const QStringView startText = trimmedView(line.first(arrow), blank);
    CueTime start;
    if (!readCueTime(startText, &start))
        return false;
    // The end time stops at the first blank; the cue settings follow it.
    const QStringView endPart = trimmedView(line.sliced(arrow + kArrow.size()), blank);
    const qsizetype space = indexOfWhiteSpace(endPart, blank);
    const QStringView endText = space < 0 ? endPart : endPart.first(space);
    const double startMoved = retimeCueTime(editor, pass, startText, start);
    CueTime end;
    const double endMoved = readCueTime(endText, &end) ? retimeCueTime(editor, pass, endText, end) : std::nan("");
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
            if (readCueTime(inside, &time))
                retimeCueTime(editor, pass, inside, time);
        }
        from = close + 1;
    }
}

} // namespace

RewriteResult retimeVtt(RetimeJob &job, bool wantCues)
{
    RewritePass pass(job, wantCues);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(job.text);
    // Only the timing lines and the cue text after them hold times: the
    // header, cue identifiers and NOTE, STYLE and REGION blocks do not, and
    // a blank line ends a cue.
    bool inCueText = false;
    forEachLine(job.text, [&](QStringView line) {
        if (line.isEmpty()) {
            inCueText = false;
        } else if (retimeTimingLine(editor, pass, line, blank)) {
            inCueText = true; // also where it follows cue text without a blank line
        } else if (inCueText) {
            retimeTimeTags(editor, pass, line);
        }
    });
    editor.finish();
    return pass.finish();
}
