// SubRip: each line holding the arrow once between two times is rebuilt from them.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

namespace {

constexpr QStringView kArrow = u"-->";
constexpr QStringView kWrittenArrow = u" --> ";

// The first arrow at or after from, as QStringView::indexOf(kArrow) finds it,
// but by a vectorised search for its rare last character.
qsizetype indexOfArrow(QStringView text, qsizetype from)
{
    for (qsizetype at = from + 2; at < text.size();) {
        at = indexOfChar(text, u'>', at);
        if (at < 0)
            return -1;
        if (text[at - 1] == u'-' && text[at - 2] == u'-')
            return at - 2;
        ++at;
    }
    return -1;
}

} // namespace

RewriteResult retimeSrt(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    forEachLineWith(text, indexOfArrow, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line, blank);
        const qsizetype arrow = indexOfArrow(trimmed, 0);
        if (arrow < 0 || indexOfArrow(trimmed, arrow + kArrow.size()) >= 0)
            return; // a timing line holds the arrow exactly once
        const QStringView startText = trimmedView(trimmed.first(arrow), blank);
        const QStringView endPart = trimmedView(trimmed.sliced(arrow + kArrow.size()), blank);
        // The end time stops at the first white space; what follows it (the
        // display coordinates of some files) is kept as it stands.
        const qsizetype space = indexOfWhiteSpace(endPart, blank);
        const QStringView endText = space < 0 ? endPart : endPart.first(space);

        double start = 0;
        double end = 0;
        const bool startRead = readTimestampMs(startText, &start, blank);
        const bool endRead = readTimestampMs(endText, &end, blank);
        // Both sides are times; or one is, with the arrow between blanks: a
        // caption quoting the arrow (look --> there) is no timing line.
        const bool spacedArrow = arrow > 0 && trimmed[arrow - 1] == u' '
                && arrow + kArrow.size() < trimmed.size() && trimmed[arrow + kArrow.size()] == u' ';
        if (!(startRead && endRead) && !((startRead || endRead) && spacedArrow))
            return;

        // The line becomes start, arrow, end and what followed the end time:
        // its indentation, trailing blanks and the blanks around the arrow go.
        const qsizetype lineStart = editor.positionOf(line);
        const qsizetype startAt = editor.positionOf(startText);
        const qsizetype startEnd = startAt + startText.size();
        const qsizetype endAt = editor.positionOf(endText);
        const qsizetype trimmedEnd = editor.positionOf(trimmed) + trimmed.size();
        editor.replace(lineStart, startAt - lineStart, QStringView());
        pass.beginCue(startRead ? start : std::nan(""));
        if (startRead) {
            start = pass.move(start);
            editor.replaceWithTime(startText, start, kSubRipLayout);
        }
        editor.replace(startEnd, endAt - startEnd, kWrittenArrow);
        if (endRead) {
            end = pass.move(end);
            editor.replaceWithTime(endText, end, kSubRipLayout);
        }
        editor.replace(trimmedEnd, lineStart + line.size() - trimmedEnd, QStringView());
        if (startRead) // a line with only its end readable starts no cue
            pass.addCue(start, endRead ? end : std::nan(""));
    });
    editor.finish();
    return pass.finish(std::move(text));
}
