#pragma once

#include "sync/cue_spans.h"

#include <vector>

// How an input's cues map onto a reference's: time t of the input belongs
// at speed * t + delaySeconds.
struct Alignment
{
    double speed = 1;
    double delaySeconds = 0;
    int inputCues = 0;
    int matchedCues = 0;     // input cues whose mapped start lies within kMatchSeconds of a reference start
    double matchedShare = 0; // matchedCues / inputCues
    double chanceShare = 0;  // the share a random placement of the starts would match
    double overlapShare = 0; // of the input's mapped cue time, the share that overlaps reference cues
};

inline constexpr double kMatchSeconds = 0.3;

// The match rule: both files need kMinimumCues cues, as many must match,
// the matched share must exceed the chance share by kMargin, and so many
// matches must be beyond luck: if each input cue matched with the chance
// share's probability, at least that many would match with a probability
// of at most 10^kLuckExponent (the search tries some hundred thousand
// placements, so luck alone must stay far below one in that many).
inline constexpr int kMinimumCues = 10;
inline constexpr double kMargin = 0.25;
inline constexpr double kLuckExponent = -12;

// log10 of the probability that at least k of n cues match when each does
// with probability p.
double log10ChanceOfMatching(int n, int k, double p);

// The candidate speeds: the ratios between the common frame rates (23.976,
// 24, 25, 29.97 and 30 frames a second), 1 among them.
std::vector<double> frameRateRatios();

// Finds the speed and delay that map input's cues onto reference's best.
// A cross-correlation of the two files' cue coverage, for every candidate
// speed, finds the delay to within a fraction of a second; a least-squares
// fit over the cues it then matches, start to start and end to end,
// refines both, so that a speed outside the candidates is found too.
Alignment alignCues(const std::vector<CueSpan> &reference, const std::vector<CueSpan> &input);

// Whether an alignment is clearly better than chance (see the README's
// match rule); when not, *why says why.
bool isConvincing(const Alignment &alignment, int referenceCues, const char **why);
