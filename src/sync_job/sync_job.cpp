#include "sync_job/sync_job.h"

#include "helpers/console.h"
#include "sync/match_rule.h"
#include "sync/refusal_reason.h"
#include "sync/speech.h"

namespace {

// Aligns the input's cues with the reference's; false when the alignment
// is not convincing, with *reason saying why as the refusal puts it.
bool align(const ReferenceCues &reference, const CueTimes &input, Alignment *alignment, QString *reason)
{
    reportProgress(QStringLiteral("Cues: %1 in the reference, %2 in the input")
                           .arg(reference.spans.size())
                           .arg(input.spans.size()));
    *alignment = alignCues(reference.spans, input.spans, reference.speech ? kSpeechBars : kSubtitleBars);
    const RefusalContext context{int(reference.spans.size()), reference.speech, input.offsetMs};
    if (!reference.speech || alignment->parts.empty()) {
        *reason = refusalReason(*alignment, context);
        return reason->isEmpty();
    }
    // A film's parts are refined on the speech onsets, and how closely the
    // starts then follow them is part of the match rule; a refusal shows
    // the search's own mapping.
    Alignment fitted = *alignment;
    fitStartsToOnsets(reference.spans, input.spans, &fitted);
    *reason = refusalReason(fitted, context);
    if (reason->isEmpty())
        *alignment = fitted;
    return reason->isEmpty();
}

// The first of the film's other audio streams that gives a clear match,
// with its alignment in *alignment; nullptr when none does, each one's
// reason in *reasons.
const ReferenceCues *otherStreamThatSpeaks(SyncReference &reference, const CueTimes &input, Alignment *alignment,
                                           QStringList *reasons)
{
    for (OtherAudio &other : reference.others) {
        if (!other.tried) {
            other.tried = true;
            other.read = loadOtherAudio(reference.path, other.stream, &other.cues);
        }
        QString reason = QStringLiteral("not read");
        if (other.read && align(other.cues, input, alignment, &reason))
            return &other.cues;
        reasons->append(describedStream(other.stream) + QLatin1StringView(": ") + reason);
    }
    return nullptr;
}

} // namespace

SyncReference syncReference(const QString &path, ReferenceCues cues)
{
    SyncReference reference{path, std::move(cues), {}};
    for (const FilmStream &stream : reference.cues.otherAudio)
        reference.others.push_back({stream, {}, false, false});
    return reference;
}

SyncResult runSyncJob(SyncReference &reference, const CueTimes &input)
{
    SyncResult result;
    result.used = &reference.cues;
    if (!align(reference.cues, input, &result.alignment, &result.reason)) {
        Alignment other;
        // An input of too few cues matches no stream.
        result.used = result.alignment.inputCues >= kMinimumCues
                              ? otherStreamThatSpeaks(reference, input, &other, &result.otherReasons)
                              : nullptr;
        if (!result.used)
            return result;
        result.alignment = other;
        result.reason.clear();
    }
    result.applied = appliedMapping(result.alignment, input.offsetMs);
    return result;
}
