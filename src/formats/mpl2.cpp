// MPL2: each line that begins [start][end] counts its times in
// deciseconds; only those two numbers are replaced. "/" italics, "|" breaks
// and any {codes} after them are text.
#include "formats/number_pair.h"
#include "formats/text_editor.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>

namespace {

constexpr double kDecisecondMs = 100;

// The moved time in deciseconds in place of the old one: rounded to whole
// milliseconds and those, half up, to deciseconds, as centiseconds are
// elsewhere, so that every format agrees with the millisecond value.
void writeDeciseconds(TextEditor &editor, QStringView old, double movedMs)
{
    editor.replace(editor.positionOf(old), old.size(),
                   QString::number(static_cast<long long>(writtenUnits(writtenMs(movedMs), kDecisecondMs))));
}

} // namespace

qsizetype firstMpl2Line(QStringView text, WhiteSpace blank)
{
    return firstNumberPairLine(text, u'[', u']', blank);
}

RewriteResult retimeMpl2(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    const auto findBracket = [](QStringView text, qsizetype from) { return indexOfChar(text, u'[', from); };
    forEachLineWith(text, findBracket, [&](QStringView line) {
        NumberPair pair;
        if (!readNumberPair(line, u'[', u']', blank, &pair))
            return;
        pass.beginCue(pair.startValue * kDecisecondMs);
        const double start = pass.move(pair.startValue * kDecisecondMs);
        writeDeciseconds(editor, pair.start, start);
        double end = std::nan("");
        if (!pair.end.isEmpty()) {
            end = pass.move(pair.endValue * kDecisecondMs);
            writeDeciseconds(editor, pair.end, end);
        }
        pass.addCue(start, end);
    });
    editor.finish();
    return pass.finish(std::move(text));
}
