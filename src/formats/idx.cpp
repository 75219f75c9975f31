// VobSub index: the time after "timestamp:"; the first offset line is
// folded into the delay.
#include "formats/text_editor.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

namespace {
constexpr QStringView kTimeOffset = u"time offset:";
constexpr QStringView kDelay = u"delay:";
constexpr QStringView kTimestamp = u"timestamp:";
} // namespace

RewriteResult retimeIdx(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    bool folded = false;
    forEachLine(text, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line, blank);
        if (trimmed.startsWith(kTimeOffset) || trimmed.startsWith(kDelay)) {
            // The file's first offset line becomes a comment, and its value
            // (when it is a clock time) moves every timestamp below it.
            if (folded)
                return;
            folded = true;
            editor.replace(editor.positionOf(line), 0, u"# ");
            pass.noteOtherLineChanged();
            const QStringView value = trimmedView(line.sliced(line.indexOf(u':') + 1), blank);
            double milliseconds = 0;
            if (value.contains(u':') && readTimestampMs(value, &milliseconds, blank))
                pass.setFileOffset(milliseconds);
            return;
        }
        if (!trimmed.startsWith(kTimestamp))
            return;
        QStringView time = trimmed.sliced(kTimestamp.size());
        const qsizetype comma = time.indexOf(u',');
        if (comma >= 0)
            time = time.first(comma);
        // A picture shows until the player clears it: the index gives no end.
        double start = 0;
        if (retimeField(editor, pass, trimmedView(time, blank), kIndexLayout, &start))
            pass.addCue(start, std::nan(""));
    });
    editor.finish();
    return pass.finish(std::move(text));
}
