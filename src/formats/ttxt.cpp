// Timed text (TTXT): the first quoted value of each TextSample start tag.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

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

constexpr QStringView kSampleEnd = u"</TextSample>";
constexpr QStringView kTextAttribute = u"text=\"";

// Whether a sample line shows nothing: an empty sample clears the screen,
// ending the cue before it. Its text is an old-style text="" attribute or
// what stands between the start tag and the closing tag. Text that goes on
// past the line counts as text.
bool isEmptySample(QStringView trimmed, WhiteSpace blank)
{
    qsizetype tagEnd = -1;
    bool quoted = false;
    qsizetype textValue = -1;
    for (qsizetype i = kSampleTag.size(); i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == u'"') {
            if (!quoted && i + 1 < trimmed.size() && trimmed.first(i + 1).endsWith(kTextAttribute)
                && isWhiteSpace(trimmed[i - kTextAttribute.size()], blank))
                textValue = i + 1;
            quoted = !quoted;
        } else if (c == u'>' && !quoted) {
            tagEnd = i;
            break;
        }
    }
    if (tagEnd < 0)
        return false; // the tag goes on past the line
    if (textValue >= 0 && trimmed[textValue] != u'"')
        return false;
    if (trimmed[tagEnd - 1] == u'/')
        return true;
    const QStringView after = trimmed.sliced(tagEnd + 1);
    const qsizetype close = after.indexOf(kSampleEnd);
    return close >= 0 && trimmedView(after.first(close), blank).isEmpty();
}

} // namespace

RewriteResult retimeTtxt(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    // A sample shows until the next one starts; an empty one only clears.
    double open = std::nan("");
    const auto findSample = [](QStringView text, qsizetype from) { return indexOfText(text, kSampleTag, from); };
    forEachLineWith(text, findSample, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line, blank);
        if (!isSampleLine(trimmed, blank))
            return;
        // The sample's time is the value of the first quoted attribute.
        const qsizetype quote = trimmed.indexOf(u'"');
        const qsizetype close = quote < 0 ? -1 : trimmed.indexOf(u'"', quote + 1);
        if (close < 0)
            return;
        double time = 0;
        if (!retimeField(editor, pass, trimmed.sliced(quote + 1, close - quote - 1), kTimestampLayout, &time))
            return;
        if (!std::isnan(open))
            pass.addCue(open, time);
        open = isEmptySample(trimmed, blank) ? std::nan("") : time;
    });
    if (!std::isnan(open))
        pass.addCue(open, std::nan(""));
    editor.finish();
    return pass.finish(std::move(text));
}
