/*
 * Turns a refused alignment into the one clause of its refusal line: empty when isConvincing()
 * accepts the alignment, otherwise its reason, named for an empty file, or given the input time of
 * a breakdown or the two delays that fit alike.
 */
#include "sync/refusal_reason.h"

#include "sync/applied_mapping.h"
#include "sync/match_rule.h"
#include "timing/timestamp.h"

QString refusalReason(const Alignment &alignment, const RefusalContext &context)
{
    // Reasons are told apart by pointer, so `why` must be the match rule's own reason constant.
    const char *why = nullptr;
    if (isConvincing(alignment, context.referenceCues, &why,
                     context.referenceIsSpeech ? kSpeechLuckExponent : kLuckExponent))
        return QString();
    // Each reason's details belong to it alone: a breakdown found under a
    // match that is no better than chance says nothing.
    if (why == kTooFewReason && context.referenceCues == 0)
        return context.referenceIsSpeech ? QStringLiteral("the audio has no speech")
                                         : QStringLiteral("the reference has no cues");
    // Checked after the reference, so when both files lack cues the reference is named.
    if (why == kTooFewReason && alignment.inputCues == 0)
        return QStringLiteral("the input has no cues");
    if (why == kBreakdownReason) {
        QString at;
        appendTimestamp(at, alignment.breakdownSeconds, kMessageLayout);
        return QStringLiteral("%1 at %2 in the input, where its cues begin to belong at another delay")
                .arg(QLatin1StringView(why), at);
    }
    // Both delays are shown as applied, with the input's own offset.
    if (why == kRivalReason)
        return QStringLiteral("%1, %2 ms and %3 ms")
                .arg(QLatin1StringView(why),
                     appliedDelayText(alignment, alignment.rivalledDelaySeconds, context.inputOffsetMs),
                     appliedDelayText(alignment, alignment.rivalDelaySeconds, context.inputOffsetMs));
    // Any other reason stands alone.
    return QLatin1StringView(why);
}
