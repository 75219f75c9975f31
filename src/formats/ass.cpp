#include "formats/text_editor.h"
#include "retime_job/retime_job.h"
#include "retime_job/white_space.h"
#include "timing/timestamp.h"

namespace {

constexpr QStringView kDialogue = u"Dialogue:";

} // namespace

void RetimeJob::rewriteAssText()
{
    TextEditor editor(text);
    const auto findDialogue = [](QStringView text, qsizetype from) { return text.indexOf(kDialogue, from); };
    forEachLineWith(text, findDialogue, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line);
        if (!trimmed.startsWith(kDialogue))
            return;
        // Fields 1 and 2 of the comma-separated rest are the start and end
        // times, blanks next to their commas included.
        const QStringView fields = trimmedView(trimmed.sliced(kDialogue.size()));
        const qsizetype comma1 = fields.indexOf(u',');
        const qsizetype comma2 = comma1 < 0 ? -1 : fields.indexOf(u',', comma1 + 1);
        if (comma2 < 0)
            return; // fewer than three fields
        const qsizetype comma3 = fields.indexOf(u',', comma2 + 1);
        const QStringView startField = fields.sliced(comma1 + 1, comma2 - comma1 - 1);
        const QStringView endField = comma3 < 0 ? fields.sliced(comma2 + 1)
                                                : fields.sliced(comma2 + 1, comma3 - comma2 - 1);
        retimeField(editor, *this, startField, kSubStationLayout);
        retimeField(editor, *this, endField, kSubStationLayout);
    });
    editor.finish();
}

bool RetimeJob::retimeAss()
{
    rewriteAssText();
    return saveTextTo();
}
