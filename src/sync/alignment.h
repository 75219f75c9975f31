#pragma once

#include "sync/match_rule.h"
#include "timing/cue_span.h"

#include <cmath>
#include <vector>

// A stretch of the input mapped by one delay: from its first cue on, up to
// the next part's first cue.
struct AlignedPart
{
    int firstCue = 0;        // index of its first cue in the input's spans (sorted by start)
    double inputStart = 0;   // that cue's start, in the input's time
    double delaySeconds = 0; // its delay, at the speed of the whole
    int cues = 0;            // the input cues it holds
    int matchedCues = 0;     // of those, the ones matched under its delay
};

// How an input's cues map onto a reference's: time t of the input belongs
// at speed * t + delay, where delay is the delay of the part t falls in.
struct Alignment
{
    double speed = 1;
    double delaySeconds = 0; // the delay of the part with the most matches (of the only part, usually)
    int inputCues = 0;       // all of the input's cues
    int comparedCues = 0;    // those mapped into the span both files cover
    int matchedCues = 0;     // compared cues whose mapped start lies within kMatchSeconds of a reference start, one each
    double matchedShare = 0; // matchedCues / comparedCues
    double chanceShare = 0;  // the share a random placement of the starts would match, near where they lie
    double overlapShare = 0; // of the input's mapped cue time, the share that overlaps reference cues
    std::vector<AlignedPart> parts; // in input order, at least one when there is a match
    // Where, in the input's time, the match breaks down: cues from there on
    // belong at another delay that no part could take. NaN when it holds.
    double breakdownSeconds = std::nan("");
    // The best delay far from a part's own (kFarApartSeconds) for the part
    // it comes nearest, over every delay the files allow; that part's own
    // delay; and how near it comes (Rival::standing). NaN when no other
    // delay matches a cue.
    double rivalDelaySeconds = std::nan("");
    double rivalledDelaySeconds = std::nan("");
    double rivalStanding = 0;
    // Against a film's speech, once the starts are fitted to its onsets
    // (fitStartsToOnsets): the luck of the starts within kCloseSeconds of an
    // onset (luckWithin). NaN when not fitted.
    double closeLuck = std::nan("");
};

// The ratios between the common frame rates (23.976, 24, 25, 29.97 and 30
// frames a second), 1 among them.
std::vector<double> frameRateRatios();

// The speeds searched: kSpeedReach either side of every frame-rate ratio,
// and kSlowest to kFastest, as sorted disjoint ranges [first, second].
inline constexpr double kSpeedReach = 0.01; // a drift of a percent either side of a frame-rate change
inline constexpr double kSlowest = 0.95;    // any drift of up to 5 % at all
inline constexpr double kFastest = 1.05;
std::vector<std::pair<double, double>> searchedSpeeds();

// The spans the alignment takes: those with finite times (an end before
// the start taken as the start), sorted by start.
std::vector<CueSpan> finiteByStart(const std::vector<CueSpan> &spans);

// Finds the speed and the delays that map input's cues onto reference's
// best. A cross-correlation of the two files' cue coverage over the searched
// speeds finds the mapping to within a few seconds; votes of nearby starts
// in stretches of the input, and least-squares fits over the cues then
// matched, refine it. Stretches of the input that the mapping leaves
// unmatched are searched again for a delay of their own (a cut, an inserted
// scene), and kept as parts when they are far beyond chance by `bars`
// (kSpeechBars against a film's speech). Memory running out throws
// std::bad_alloc, FFTW's included.
Alignment alignCues(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input,
                    const SearchBars &bars = kSubtitleBars);
