#include "formats/text_editor.h"
#include "retime_job/retime_job.h"
#include "retime_job/white_space.h"
#include "timing/timestamp.h"

namespace {

constexpr QStringView kSampleTag = u"<TextSample";

// A TextSample start tag, and not a longer tag name such as
// TextSampleDescription.
bool isSampleLine(QStringView trimmed)
{
    if (!trimmed.startsWith(kSampleTag))
        return false;
    if (trimmed.size() == kSampleTag.size())
        return true;
    const QChar next = trimmed[kSampleTag.size()];
    return next == u'>' || next == u'/' || isWhiteSpace(next);
}

} // namespace

void RetimeJob::rewriteTtxtText()
{
    TextEditor editor(text);
    const auto findSample = [](QStringView text, qsizetype from) { return text.indexOf(kSampleTag, from); };
    forEachLineWith(text, findSample, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line);
        if (!isSampleLine(trimmed))
            return;
        // The sample's time is the value of the first quoted attribute.
        const qsizetype open = trimmed.indexOf(u'"');
        const qsizetype close = open < 0 ? -1 : trimmed.indexOf(u'"', open + 1);
        if (close < 0)
            return;
        retimeField(editor, *this, trimmed.sliced(open + 1, close - open - 1), kTimestampLayout);
    });
    editor.finish();
}

bool RetimeJob::retimeTtxt()
{
    rewriteTtxtText();
    return saveTextTo();
}
