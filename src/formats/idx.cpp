#include "formats/text_editor.h"
#include "retime_job/retime_job.h"
#include "retime_job/white_space.h"
#include "timing/timestamp.h"

namespace {
constexpr QStringView kTimeOffset = u"time offset:";
constexpr QStringView kDelay = u"delay:";
constexpr QStringView kTimestamp = u"timestamp:";
} // namespace

void RetimeJob::rewriteIdxText()
{
    TextEditor editor(text);
    bool folded = false;
    forEachLine(text, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line);
        if (trimmed.startsWith(kTimeOffset) || trimmed.startsWith(kDelay)) {
            // The file's first offset line becomes a comment, and its value
            // (when it is a clock time) moves every timestamp below it.
            if (folded)
                return;
            folded = true;
            editor.replace(editor.positionOf(line), 0, u"# ");
            const QStringView value = trimmedView(line.sliced(line.indexOf(u':') + 1));
            double seconds = 0;
            if (value.contains(u':') && readTimestamp(value, &seconds))
                delayMs += seconds * 1000.0;
            return;
        }
        if (!trimmed.startsWith(kTimestamp))
            return;
        QStringView time = trimmed.sliced(kTimestamp.size());
        const qsizetype comma = time.indexOf(u',');
        if (comma >= 0)
            time = time.first(comma);
        retimeField(editor, *this, trimmedView(time), kIndexLayout);
    });
    editor.finish();
}

bool RetimeJob::retimeIdx()
{
    rewriteIdxText();
    return saveTextTo();
}
