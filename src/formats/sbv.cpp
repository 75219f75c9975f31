// YouTube SBV: each line that is two times joined by a comma
// ("0:00:01.500,0:00:04.000") is a cue's timing line; only its two times
// are replaced, each keeping its hour digits.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

namespace {

// The layout a moved SBV time is written in: milliseconds after ".", and
// hours of at least as many digits as the old time had (YouTube writes one,
// other tools two).
ClockLayout layoutOf(QStringView time)
{
    const qsizetype colon = indexOfChar(time, u':');
    return {int(qBound<qsizetype>(1, colon, qsizetype(kMaxHourDigits))), 3, '.'};
}

} // namespace

RewriteResult retimeSbv(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    const auto findComma = [](QStringView text, qsizetype from) { return indexOfChar(text, u',', from); };
    forEachLineWith(text, findComma, [&](QStringView line) {
        const qsizetype comma = indexOfChar(line, u',');
        const QStringView startText = trimmedView(line.first(comma), blank);
        const QStringView endText = trimmedView(line.sliced(comma + 1), blank);
        double start = 0;
        double end = 0;
        // Both sides must be times: a caption with a comma, or a stamp that
        // is broken on one side (0:00:13.f89), is no timing line.
        if (!readTimestampMs(startText, &start, blank) || !readTimestampMs(endText, &end, blank))
            return;
        pass.beginCue(start);
        start = pass.move(start);
        editor.replaceWithTime(startText, start, layoutOf(startText));
        end = pass.move(end);
        editor.replaceWithTime(endText, end, layoutOf(endText));
        pass.addCue(start, end);
    });
    editor.finish();
    return pass.finish(std::move(text));
}
