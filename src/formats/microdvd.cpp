// MicroDVD: each line that begins {start}{end} counts its times in frames;
// only those two numbers are replaced, by the moved times in frames at the
// same rate. The rate is the file's own first cue {1}{1}23.976 (or
// {0}{0}25), kept as it is; else the one given.
#include "formats/number_pair.h"
#include "formats/text_editor.h"
#include "helpers/white_space.h"

#include <algorithm>
#include <cmath>

namespace {

// No film runs faster: a "rate" beyond it in a first cue is a caption.
constexpr double kFastestFrameRate = 1000;

// The rate a frame-rate cue gives: a {0}{0} or {1}{1} cue whose text is a
// number of frames a second (1000.0, 23.976, 25); 0 for any other cue.
double frameRateOf(QStringView line, const NumberPair &pair, WhiteSpace blank)
{
    if (pair.start != pair.end || (pair.start != u"1" && pair.start != u"0"))
        return 0;
    const QStringView text = trimmedView(line.sliced(pair.textAt), blank);
    bool ok = false;
    const double rate = text.toDouble(&ok);
    const bool plain = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'.';
    });
    return ok && plain && rate > 0 && rate <= kFastestFrameRate ? rate : 0;
}

// Calls timedLine(line, pair) for each line that begins with a pair.
template <typename TimedLine>
void forEachTimedLine(QStringView text, WhiteSpace blank, TimedLine timedLine)
{
    const auto findBrace = [](QStringView text, qsizetype from) { return indexOfChar(text, u'{', from); };
    forEachLineWith(text, findBrace, [&](QStringView line) {
        NumberPair pair;
        if (readNumberPair(line, u'{', u'}', blank, &pair))
            timedLine(line, pair);
    });
}

// The frame count of a time as moved, in place of the old one.
void writeFrames(TextEditor &editor, QStringView old, double movedMs, double msPerFrame)
{
    editor.replace(editor.positionOf(old), old.size(),
                   QString::number(static_cast<long long>(writtenUnits(movedMs, msPerFrame))));
}

} // namespace

qsizetype firstMicroDvdLine(QStringView text, WhiteSpace blank)
{
    return firstNumberPairLine(text, u'{', u'}', blank);
}

double microDvdFrameRate(QStringView text, WhiteSpace blank)
{
    const qsizetype at = firstMicroDvdLine(text, blank);
    if (at < 0)
        return 0;
    const QStringView line = lineAround(text, at);
    NumberPair pair;
    readNumberPair(line, u'{', u'}', blank, &pair);
    return frameRateOf(line, pair, blank);
}

RewriteResult retimeMicroDvd(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    const double ownRate = microDvdFrameRate(text, blank);
    const double rate = ownRate > 0 ? ownRate : options.framesPerSecond;
    if (!(rate > 0))
        return pass.finish(std::move(text)); // frames of no known length: nothing can move
    const double msPerFrame = 1000 / rate;
    TextEditor editor(text);
    bool first = true;
    forEachTimedLine(text, blank, [&](QStringView, const NumberPair &pair) {
        const bool rateCue = first && ownRate > 0;
        first = false;
        if (rateCue)
            return;
        pass.beginCue(pair.startValue * msPerFrame);
        const double start = pass.move(pair.startValue * msPerFrame);
        writeFrames(editor, pair.start, start, msPerFrame);
        double end = std::nan("");
        if (!pair.end.isEmpty()) {
            end = pass.move(pair.endValue * msPerFrame);
            writeFrames(editor, pair.end, end, msPerFrame);
        }
        pass.addCue(start, end);
    });
    editor.finish();
    return pass.finish(std::move(text));
}
