#pragma once

#include "sync/alignment.h"
#include "sync/correlator.h"
#include "sync/line_fit.h"
#include "sync/match_rule.h"
#include "timing/cue_span.h"

#include <cstddef>
#include <vector>

// A break of the delay between two cues costs as many matches as this, so
// that chance matches of a stray delay do not cut a part in pieces.
inline constexpr double kBreakPenalty = 5;
// Two delays closer than this are one delay: the match tolerance covers both.
inline constexpr double kDistinctDelays = 2 * kMatchSeconds;

struct FoundDelay
{
    double delay;
};

// Looks for the delays of the input cues that no delay found so far
// matches: each round correlates those cues alone with the reference, at
// the speed of the whole, refines the delay by votes and least squares,
// and keeps it while its matches are beyond luck by `bars` (a delay from
// anywhere by the match rule's). The first is mainDelay.
std::vector<FoundDelay> furtherDelays(Correlator &correlator, const Raster &raster, const Reference &reference,
                                      const std::vector<CueSpan> &input, double speed, double mainDelay,
                                      const SearchBars &bars = kSubtitleBars);

// Splits the input into parts by the delays: a path through the cues, in
// order, that matches most cues at a cost of kBreakPenalty per change of
// delay. Between two parts, cues that neither matches stay with the part
// before them. matched holds, per delay, per cue, whether it matches.
std::vector<int> partsByDelay(const std::vector<std::vector<bool>> &matched, std::size_t cues);

// The same path, each cue scoring its closeness under each delay (see
// closenessUnder) in place of 1 for a match.
std::vector<int> partsByCloseness(const std::vector<std::vector<double>> &closeness, std::size_t cues);

// Per input cue, 1 less the square of its mapped start's distance from the
// reference start it is paired with, over kMatchSeconds; 0 when unpaired.
std::vector<double> closenessUnder(const Reference &reference, const std::vector<CueSpan> &input, double speed,
                                   double delay);

// The parts of a mapping: runs of cues of one delay.
std::vector<AlignedPart> partsOf(const std::vector<CueSpan> &input, const Mapping &mapping,
                                 const std::vector<std::vector<bool>> &matched);

// A mapping with its parts: the delays found beside the first, the parts
// they make, and what each delay matches.
struct PartedMapping
{
    Mapping mapping;
    std::vector<FoundDelay> found;
    std::vector<std::vector<bool>> matched; // per delay of the mapping, per input cue
    int matchedCues = 0;                    // cues matched under their own part's delay
    double closeness = 0;                   // closenessOf the mapping
};

// How closely the mapping matches: of each cue matched, 1 less the square
// of its distance from its reference start over kMatchSeconds, summed. A
// drift that stands in for small steps of the delay matches as many cues,
// less closely.
double closenessOf(const Reference &reference, const std::vector<CueSpan> &input, const Mapping &mapping);

// The mapping with its parts split where the starts they match step by
// kSmallestStep or more, each split kept when it makes the mapping closer
// by more than kBreakPenalty.
Mapping splitAtSteps(const Reference &reference, const std::vector<CueSpan> &input, const Mapping &mapping);

// Looks for further delays at the mapping's speed and splits the input
// into parts by them; a part not far beyond chance on its own (bars.nearby)
// joins its neighbour.
PartedMapping partedMapping(Correlator &correlator, const Raster &raster, const Reference &reference,
                            const std::vector<CueSpan> &input, const Mapping &single,
                            const SearchBars &bars = kSubtitleBars);
