#include "formats/text_editor.h"
#include "retime_job/retime_job.h"
#include "retime_job/white_space.h"
#include "timing/timestamp.h"

namespace {
constexpr QStringView kArrow = u" --> ";
}

void RetimeJob::rewriteSrtText()
{
    TextEditor editor(text);
    forEachLine(text, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line);
        const qsizetype arrow = trimmed.indexOf(kArrow);
        if (arrow < 0 || trimmed.indexOf(kArrow, arrow + kArrow.size()) >= 0)
            return; // a timing line holds the arrow exactly once
        const QStringView startText = trimmedView(trimmed.first(arrow));
        const QStringView endPart = trimmedView(trimmed.sliced(arrow + kArrow.size()));
        // The end time stops at the first white space; what follows it (the
        // display coordinates of some files) is kept as it stands.
        const qsizetype space = indexOfWhiteSpace(endPart);
        const QStringView endText = space < 0 ? endPart : endPart.first(space);
        const QStringView tail = space < 0 ? QStringView() : endPart.sliced(space);

        double start = 0;
        double end = 0;
        const bool startRead = readTimestamp(startText, &start);
        const bool endRead = readTimestamp(endText, &end);
        if (!startRead && !endRead)
            return; // not a timing line, for example a caption quoting the arrow

        QString &out = editor.replace(editor.positionOf(line), line.size());
        if (startRead)
            appendTimestamp(out, retimeSeconds(start), kSubRipLayout);
        else
            out.append(startText);
        out.append(kArrow);
        if (endRead)
            appendTimestamp(out, retimeSeconds(end), kSubRipLayout);
        else
            out.append(endText);
        out.append(tail);
    });
    text = editor.finish();
}

bool RetimeJob::retimeSrt()
{
    rewriteSrtText();
    return saveTextTo();
}
