// VobSub index: the time after "timestamp:"; the first offset line is
// folded into the delay.
#include "formats/text_editor.h"
#include "helpers/white_space.h"
#include "retime_job/retime_job.h"
#include "timing/timestamp.h"

namespace {
constexpr QStringView kTimeOffset = u"time offset:";
constexpr QStringView kDelay = u"delay:";
constexpr QStringView kTimestamp = u"timestamp:";
} // namespace

void retimeIdx(RetimeJob &job)
{
    const WhiteSpace blank = job.whiteSpace();
    TextEditor editor(job.text);
    bool folded = false;
    forEachLine(job.text, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line, blank);
        if (trimmed.startsWith(kTimeOffset) || trimmed.startsWith(kDelay)) {
            // The file's first offset line becomes a comment, and its value
            // (when it is a clock time) moves every timestamp below it.
            if (folded)
                return;
            folded = true;
            editor.replace(editor.positionOf(line), 0, u"# ");
            const QStringView value = trimmedView(line.sliced(line.indexOf(u':') + 1), blank);
            double seconds = 0;
            if (value.contains(u':') && readTimestamp(value, &seconds, blank))
                job.delayMs += seconds * 1000.0;
            return;
        }
        if (!trimmed.startsWith(kTimestamp))
            return;
        QStringView time = trimmed.sliced(kTimestamp.size());
        const qsizetype comma = time.indexOf(u',');
        if (comma >= 0)
            time = time.first(comma);
        retimeField(editor, job, trimmedView(time, blank), kIndexLayout, TimeRole::CueStart);
    });
    editor.finish();
}
