// Timed text (TTXT): the first quoted value of each TextSample start tag.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "retime_job/retime_job.h"
#include "timing/timestamp.h"

namespace {

constexpr QStringView kSampleTag = u"<TextSample";

// A TextSample start tag, and not a longer tag name such as
// TextSampleDescription.
bool isSampleLine(QStringView trimmed, WhiteSpace blank)
{
    if (!trimmed.startsWith(kSampleTag))
        return false;
    if (trimmed.size() == kSampleTag.size())
        return true;
    const QChar next = trimmed[kSampleTag.size()];
    return next == u'>' || next == u'/' || isWhiteSpace(next, blank);
}

} // namespace

void retimeTtxt(RetimeJob &job)
{
    const WhiteSpace blank = job.whiteSpace();
    TextEditor editor(job.text);
    const auto findSample = [](QStringView text, qsizetype from) { return indexOfText(text, kSampleTag, from); };
    forEachLineWith(job.text, findSample, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line, blank);
        if (!isSampleLine(trimmed, blank))
            return;
        // The sample's time is the value of the first quoted attribute. A
        // sample shows until the next one starts (an empty one clears).
        const qsizetype open = trimmed.indexOf(u'"');
        const qsizetype close = open < 0 ? -1 : trimmed.indexOf(u'"', open + 1);
        if (close < 0)
            return;
        retimeField(editor, job, trimmed.sliced(open + 1, close - open - 1), kTimestampLayout,
                    TimeRole::CueStart);
    });
    editor.finish();
}
