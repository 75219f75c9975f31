/*
 * Turns an alignment into the speed and delay texts that get printed, then reads those texts back
 * into the mapping that is applied, so the mapping matches the printed options exactly.
 * appliedMapping formats each part's delay with appliedDelayText, parses the texts with readBack,
 * and stops at the first text that cannot be used. movesNoCueAFrame checks such a mapping against
 * the input's cues, and unmovedMapping builds the speed-1, delay-0 case through the same path.
 */
#include "sync/applied_mapping.h"

#include <cmath>

namespace {

// A printed number as it reads back (both tools read a decimal point in
// any locale).
double readBack(const QString &text, bool *usable)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    *usable = *usable && ok && std::isfinite(value);
    return value;
}

} // namespace

QString appliedDelayText(const Alignment &alignment, double delaySeconds, double inputOffsetMs)
{
    // Example: delay 2 s, speed 1.001, offset 500 ms gives 2000 + 0.001 × 500, printed as
    // "2000.500".
    return QString::number(delaySeconds * 1000 + (alignment.speed - 1) * inputOffsetMs, 'f', 3);
}

AppliedMapping appliedMapping(const Alignment &alignment, double inputOffsetMs)
{
    AppliedMapping applied;
    applied.speedText = QString::number(alignment.speed, 'f', 10);
    for (const AlignedPart &part : alignment.parts)
        applied.delayTexts.push_back(appliedDelayText(alignment, part.delaySeconds, inputOffsetMs));

    bool usable = true;
    applied.mapping.speed = readBack(applied.speedText, &usable);
    // Needs at least one part. unmovedMapping adds an empty one for this reason.
    applied.mapping.delayMs = readBack(applied.delayTexts.front(), &usable);
    // This also rejects a speed of zero or less.
    if (!usable || !(applied.mapping.speed > 0)) {
        applied.unusable = QStringLiteral("speed and delay (%1 %2)").arg(applied.speedText, applied.delayTexts.front());
        return applied;
    }
    // Each further part becomes a delay change from its first cue's input start.
    for (std::size_t i = 1; i < alignment.parts.size(); ++i) {
        const double delayMs = readBack(applied.delayTexts[i], &usable);
        if (!usable) {
            applied.unusable = QStringLiteral("delay (%1)").arg(applied.delayTexts[i]);
            return applied;
        }
        applied.mapping.delayChanges.push_back({alignment.parts[i].inputStart, delayMs});
    }
    return applied;
}

bool movesNoCueAFrame(const TimeMapping &mapping, const std::vector<CueSpan> &input)
{
    for (const CueSpan &cue : input) {
        double delayMs = mapping.delayMs;
        // Changes are taken in order. The cue gets the delay of the last change it reaches, and a
        // NaN start reaches none.
        for (const DelayChange &change : mapping.delayChanges) {
            if (!(cue.start >= change.fromSeconds))
                break;
            delayMs = change.delayMs;
        }
        for (const double seconds : {cue.start, cue.hasEnd ? cue.end : cue.start}) {
            // Example: speed 1.0001 at 300 s with delay 0 moves the cue 30 ms, which is under
            // kInSyncMs (about 41.7 ms).
            const double movedMs = (mapping.speed - 1) * seconds * 1000 + delayMs;
            // The comparison is negated, so a NaN shift counts as moved.
            if (!(std::fabs(movedMs) < kInSyncMs))
                return false;
        }
    }
    return true;
}

AppliedMapping unmovedMapping()
{
    Alignment unmoved;
    unmoved.parts.push_back({});
    return appliedMapping(unmoved, 0);
}
