// SAMI: the Start and End values, in milliseconds, of each <SYNC> tag;
// comments, the <STYLE> block and everything else stay as they are.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whether text at position at begins with name, in any letter case.
bool startsWithAt(QStringView text, qsizetype at, QStringView name)
{
    return text.size() - at >= name.size() && text.sliced(at, name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

// The position after the first end at or after from (in any letter case),
// or the text's end when there is none.
qsizetype after(QStringView text, qsizetype from, QStringView end)
{
    for (qsizetype at = indexOfChar(text, end[0].unicode(), from); at >= 0; at = indexOfChar(text, end[0].unicode(), at + 1)) {
        if (startsWithAt(text, at, end))
            return at + end.size();
    }
    return text.size();
}

// A time attribute's value: the digits after "name=", a quote and blanks
// between them allowed, as players read them.
struct SyncTime
{
    QStringView digits; // null when the tag has no such attribute, or it is no time
    double milliseconds = 0;
};

SyncTime syncTime(QStringView tag, QStringView name, WhiteSpace blank)
{
    for (qsizetype at = 0; at + name.size() <= tag.size(); ++at) {
        // An attribute name stands after white space (Start, not DataStart).
        if (!startsWithAt(tag, at, name) || !isWhiteSpace(tag[at - 1], blank))
            continue;
        qsizetype i = at + name.size();
        const auto skipBlanks = [&] {
            while (i < tag.size() && isWhiteSpace(tag[i], blank))
                ++i;
        };
        skipBlanks();
        if (i >= tag.size() || tag[i] != u'=')
            continue;
        ++i;
        skipBlanks();
        if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\''))
            ++i;
        const qsizetype from = i;
        double value = 0;
        while (i < tag.size() && isDigit(tag[i]) && value <= kLatestWrittenMs)
            value = value * 10 + (tag[i++].unicode() - u'0');
        if (i == from || value > kLatestWrittenMs)
            return {};
        return {tag.sliced(from, i - from), value};
    }
    return {};
}

// Whether the text shows nothing: only tags, blanks and &nbsp; (what a
// SYNC that clears the screen holds).
bool showsNothing(QStringView text, WhiteSpace blank)
{
    constexpr QStringView kSpace = u"&nbsp;";
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'<') {
            i = after(text, i, u">");
        } else if (isWhiteSpace(text[i], blank)) {
            ++i;
        } else if (startsWithAt(text, i, kSpace)) {
            i += kSpace.size();
        } else {
            return false;
        }
    }
    return true;
}

// Moves a time attribute's value and writes it in whole milliseconds; the
// time as moved, NaN where there is none.
double retimeValue(TextEditor &editor, RewritePass &pass, const SyncTime &time)
{
    if (time.digits.isNull())
        return std::nan("");
    const double moved = pass.move(time.milliseconds);
    editor.replace(editor.positionOf(time.digits), time.digits.size(),
                   QString::number(static_cast<long long>(writtenMs(moved))));
    return moved;
}

enum class Tag { Other, Sync, BodyEnd };

// Passes the tag or markup at text[at] ("<"): a comment or the style block
// whole, whatever it holds, a SYNC tag to its ">", anything else by its
// "<" alone. Returns where to look on; *tag says what it was.
qsizetype passTag(QStringView text, qsizetype at, WhiteSpace blank, Tag *tag)
{
    if (startsWithAt(text, at, u"<!--"))
        return after(text, at + 4, u"-->");
    if (startsWithAt(text, at, u"<style"))
        return after(text, at, u"</style");
    if (startsWithAt(text, at, u"<sync") && at + 5 < text.size()
        && (isWhiteSpace(text[at + 5], blank) || text[at + 5] == u'>')) {
        *tag = Tag::Sync;
        return after(text, at, u">");
    }
    if (startsWithAt(text, at, u"</body"))
        *tag = Tag::BodyEnd;
    return at + 1;
}

} // namespace

RewriteResult retimeSami(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    const QStringView all(text);
    // The tags in order: a comment or the style block is passed over whole,
    // whatever it holds; a SYNC tag's cue runs up to the next SYNC tag.
    qsizetype open = -1; // the SYNC tag whose cue is being read
    double shownStart = std::nan(""); // the cue before it, as moved, NaN when it showed nothing
    double shownEnd = std::nan("");
    const auto finishCue = [&](qsizetype cueEnd) {
        if (open < 0)
            return;
        const QStringView tag = all.sliced(open, after(all, open, u">") - open);
        const SyncTime start = syncTime(tag, u"start", blank);
        const SyncTime end = syncTime(tag, u"end", blank);
        pass.beginCue(start.digits.isNull() ? std::nan("") : start.milliseconds);
        // The editor takes its edits in the text's order: End may come first.
        const bool endFirst = !end.digits.isNull() && !start.digits.isNull() && end.digits.data() < start.digits.data();
        const double endFirstMoved = endFirst ? retimeValue(editor, pass, end) : std::nan("");
        const double startMoved = retimeValue(editor, pass, start);
        const double endMoved = endFirst ? endFirstMoved : retimeValue(editor, pass, end);
        const qsizetype tagEnd = open + tag.size();
        // A cue without End= shows until the next SYNC starts.
        if (!std::isnan(shownStart))
            pass.addCue(shownStart, std::isnan(shownEnd) ? startMoved : shownEnd);
        const bool shown = !std::isnan(startMoved)
                && !showsNothing(all.sliced(tagEnd, qMax(cueEnd, tagEnd) - tagEnd), blank);
        shownStart = shown ? startMoved : std::nan("");
        shownEnd = endMoved;
        open = -1;
    };
    for (qsizetype at = indexOfChar(all, u'<'); at >= 0;) {
        Tag tag = Tag::Other;
        const qsizetype next = passTag(all, at, blank, &tag);
        if (tag != Tag::Other)
            finishCue(at);
        if (tag == Tag::Sync)
            open = at;
        at = indexOfChar(all, u'<', next);
    }
    finishCue(all.size());
    if (!std::isnan(shownStart))
        pass.addCue(shownStart, shownEnd);
    editor.finish();
    return pass.finish(std::move(text));
}
