// SubStation (.ass and .ssa): the start and end fields of each Dialogue and
// Comment line of the [Events] section.
#include "formats/text_editor.h"
#include "helpers/text_search.h"
#include "helpers/white_space.h"
#include "timing/timestamp.h"

#include <cmath>
#include <functional>
#include <utility>

namespace {

constexpr QStringView kDialogue = u"Dialogue:";
// A line players do not show, with the Dialogue line's fields: editors keep
// old lines and karaoke templates there, and shift them with the rest.
constexpr QStringView kComment = u"Comment:";
constexpr QStringView kFormat = u"Format:";

// The section a header line opens, as libass reads it: a header is known by
// its start in any letter case ("[events]", "[Events] ; cues"), and one of
// another name ("[Aegisub Extradata]") leaves the section as it was. Lines
// before the first header belong to none.
bool opensEvents(QStringView header, bool inEvents)
{
    static constexpr QStringView kOtherSections[] = {u"[Script Info]", u"[V4 Styles]", u"[V4+ Styles]", u"[Fonts]"};
    if (header.startsWith(u"[Events]", Qt::CaseInsensitive))
        return true;
    for (const QStringView other : kOtherSections) {
        if (header.startsWith(other, Qt::CaseInsensitive))
            return false;
    }
    return inEvents;
}

// Where the start and end stand among an event line's comma-separated
// fields, as the [Events] section's Format line names them. Without one
// they are the second and third fields.
struct EventFields
{
    int start = 1;
    int end = 2;
    int count = 0; // fields named; the last takes the rest of the line, commas included (0: not named)
};

// Reads "Format: Layer, Start, End, ..."; names are compared without white
// space or letter case.
EventFields readFormatLine(QStringView names, WhiteSpace blank)
{
    EventFields fields;
    fields.start = -1;
    fields.end = -1;
    qsizetype from = 0;
    for (int index = 0;; ++index) {
        const qsizetype comma = names.indexOf(u',', from);
        const QStringView name = names.sliced(from, (comma < 0 ? names.size() : comma) - from);
        QString squeezed;
        for (const QChar c : name) {
            if (!isWhiteSpace(c, blank))
                squeezed.append(c);
        }
        if (squeezed.compare(u"Start", Qt::CaseInsensitive) == 0)
            fields.start = index;
        else if (squeezed.compare(u"End", Qt::CaseInsensitive) == 0)
            fields.end = index;
        fields.count = index + 1;
        if (comma < 0)
            return fields;
        from = comma + 1;
    }
}

// Field index of an event line's fields (the text after "Dialogue:" or
// "Comment:", trimmed), blanks next to its commas included; empty with a null view when
// the line has fewer fields.
QStringView fieldAt(QStringView fields, int index, const EventFields &layout)
{
    if (index < 0)
        return QStringView();
    qsizetype from = 0;
    for (int i = 0; i < index; ++i) {
        const qsizetype comma = indexOfChar(fields, u',', from);
        if (comma < 0)
            return QStringView();
        from = comma + 1;
    }
    if (layout.count > 0 && index == layout.count - 1)
        return fields.sliced(from);
    const qsizetype comma = indexOfChar(fields, u',', from);
    return fields.sliced(from, (comma < 0 ? fields.size() : comma) - from);
}

// Finds the next place of any of the needles, remembering each needle's
// next place so that the text is searched once per needle.
class NextOfAny
{
public:
    qsizetype operator()(QStringView text, qsizetype from)
    {
        qsizetype best = -1;
        for (Needle &needle : m_needles) {
            if (needle.at != -1 && needle.at < from)
                needle.at = indexOfText(text, needle.text, from);
            if (needle.at >= 0 && (best < 0 || needle.at < best))
                best = needle.at;
        }
        return best;
    }

private:
    struct Needle
    {
        QStringView text;
        qsizetype at;
    };
    Needle m_needles[4] = {{kDialogue, -2}, {kComment, -2}, {kFormat, -2}, {u"[", -2}};
};

} // namespace

RewriteResult retimeAss(QString text, const RewriteOptions &options)
{
    RewritePass pass(options);
    const WhiteSpace blank = pass.blank();
    TextEditor editor(text);
    EventFields layout;
    bool inEvents = false;
    forEachLineWith(text, NextOfAny(), [&](QStringView line) {
        const QStringView trimmed = trimmedView(line, blank);
        if (trimmed.startsWith(u'[')) {
            inEvents = opensEvents(trimmed, inEvents);
            return;
        }
        // Event lines elsewhere (a Comment: in [Script Info]) are none.
        if (!inEvents)
            return;
        const bool shown = trimmed.startsWith(kDialogue);
        if (!shown && !trimmed.startsWith(kComment)) {
            if (trimmed.startsWith(kFormat))
                layout = readFormatLine(trimmed.sliced(kFormat.size()), blank);
            return;
        }
        const QStringView fields = trimmedView(trimmed.sliced((shown ? kDialogue : kComment).size()), blank);
        const QStringView startField = fieldAt(fields, layout.start, layout);
        const QStringView endField = fieldAt(fields, layout.end, layout);
        if ((layout.start >= 0 && !startField.data()) || (layout.end >= 0 && !endField.data()))
            return; // fewer fields than the start and end need
        // Edits go in the order of the line; the end may stand first. (A
        // field the Format line does not name is null and stays as it is.)
        double start = std::nan("");
        double end = std::nan("");
        std::pair<QStringView, double *> edits[] = {{startField, &start}, {endField, &end}};
        if (std::less<>()(endField.data(), startField.data()))
            std::swap(edits[0], edits[1]);
        pass.beginCue(startField);
        for (const auto &[field, moved] : edits)
            retimeField(editor, pass, field, kSubStationLayout, moved);
        if (shown && !std::isnan(start))
            pass.addCue(start, end); // a cue players show: what tgsync compares
    });
    editor.finish();
    return pass.finish(std::move(text));
}
