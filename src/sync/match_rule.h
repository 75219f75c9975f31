#pragma once

#include "timing/cue_span.h"

#include <cstddef>
#include <vector>

struct Alignment;

inline constexpr double kMatchSeconds = 0.3;

// The match rule: both files need kMinimumCues cues, as many must match,
// the matched share must exceed the chance share by kMargin, and so many
// matches must be beyond luck: if each compared cue matched with the chance
// share's probability, at least that many would match with a probability
// of at most 10^kLuckExponent (the search tries some million placements,
// so luck alone must stay far below one in that many). A part beyond the
// first is held to the same rule over its own cues.
inline constexpr int kMinimumCues = 10;
inline constexpr double kMargin = 0.25;
inline constexpr double kLuckExponent = -12;
// Against a film's speech: some of its stretches begin where no cue does
// and some cues where no speech is heard, so that right subtitles of a short
// film over a score come to 10^-8 or 10^-10. The search, run for subtitles
// of other films against films of speech, music, a singer and alike clips,
// went beyond this bar once in 33,920 times, and with four more films and
// the parts held to kSpeechBars twice in 55,040 (bench/null_pairs.sh; the
// tables are in doc/sync.md).
inline constexpr double kSpeechLuckExponent = -8;
// A delay voted for near one found already (within a few seconds of it) is
// chosen among a few dozen placements, not the million of the whole search,
// and a part whose delay was found already chooses only where it begins and
// ends: both are held to this bar, on their own cues, and the mapping with
// its parts is still held to the match rule as a whole (doc/sync.md).
inline constexpr double kNearbyLuckExponent = -5;
// The same against a film's speech: a part of 25 cues of a four-minute film,
// 16 of them matched at a chance of 20 %, comes to 10^-4.6. With the parts
// searched at this bar, the whole search of 55,040 unrelated pairs
// (bench/null_pairs.sh) accepted none in parts, and put no right subtitle
// of one delay in parts (doc/sync.md).
inline constexpr double kSpeechNearbyLuckExponent = -4;

// The bars the search holds its further delays and parts to, by the kind of
// reference.
struct SearchBars
{
    double whole = kLuckExponent;          // the match rule's, which a delay from anywhere is held to
    double nearby = kNearbyLuckExponent;   // a stretch's delay near the first, and a part's own matches
    double adBreak = kLuckExponent;        // the unmatched cues' delay within a few seconds of the first
};
// Against a subtitle, the unmatched cues' delay near the first is held to
// the match rule's bar: real films' cues come in rhythms that lift chance
// matches of a second delay to about 10^-10 (the corpus films against
// degraded copies). Against a film's speech every bar is the speech's.
inline constexpr SearchBars kSubtitleBars = {kLuckExponent, kNearbyLuckExponent, kLuckExponent};
inline constexpr SearchBars kSpeechBars = {kSpeechLuckExponent, kSpeechNearbyLuckExponent, kSpeechNearbyLuckExponent};
// A short film's right subtitle has too few cues to reach kSpeechLuckExponent (14 of
// 18 matched at a chance of 21 % is 10^-6.5, as far as unrelated windows of
// other films come), but it tells itself apart in two ways the search did
// not choose it by: once fitted to the onsets its starts lie close to them
// (within kCloseSeconds, beyond luck at 10^kCloseLuckExponent), and its
// cues cover the speech (kCloseOverlap of their time). Against a film, a
// match at 10^kSpeechLooseLuckExponent that shows both is accepted: of the
// unrelated searches of bench/null_pairs.sh that let no more through than
// the bar alone (none of 49,280), and took in 84 more of 2,560 right
// subtitles, nearly all of 20 cues or fewer (doc/sync.md).
inline constexpr double kSpeechLooseLuckExponent = -6;
inline constexpr double kCloseSeconds = 0.2;
inline constexpr double kCloseLuckExponent = -6;
inline constexpr double kCloseOverlap = 0.65;
// A delay far from the one found (see rival.h) whose luck comes this near
// the found one's makes the answer a guess between the two. Real subtitles
// against their own copies come to 0.36 at most (a karaoke file, its cues
// a syllable apart) and 0.21 against a film; 3 minutes of cues repeated five
// times come to 0.80, a film's soundtrack looped six times to 0.84, cues at
// a steady beat to 1 (doc/sync.md).
inline constexpr double kAmbiguity = 0.6;
// The reasons isConvincing gives: arrays, so that each has one address for
// callers to compare with (equal string literals need not).
inline constexpr char kTooFewReason[] = "too few cues";
inline constexpr char kChanceReason[] = "the best match is not clearly better than chance";
inline constexpr char kBreakdownReason[] = "the match breaks down";
inline constexpr char kRivalReason[] = "two delays far apart fit equally well";

// The reference as the matching sees it.
struct Reference
{
    std::vector<double> starts; // sorted
    std::vector<double> ends;   // sorted; real ends only
    double firstStart = 0;
    double lastStart = 0;
    double lastEnd = 0;
    // The union of `tolerance` around every start, as disjoint zones,
    // with the zones' total length before each: the local chance.
    double tolerance = kMatchSeconds;
    std::vector<double> zoneFrom, zoneTo, zoneBefore;

    // From spans with finite times, at least one; the chance of a start
    // within `within` of one of theirs.
    explicit Reference(const std::vector<CueSpan> &spans, double within = kMatchSeconds);

    // Where lookups of times that come mostly in order start from: the
    // zones found for the last one.
    struct Hint
    {
        std::size_t from = 0;
        std::size_t to = 0;
    };

    // The length of the zones before x; *at is where to look from.
    double zonesBefore(double x, std::size_t *at) const;

    // The share of the reference's time near x that lies within
    // `tolerance` of a start: the chance that a start placed there at
    // random matches.
    double chanceAt(double x, Hint *hint) const;
    double chanceAt(double x) const
    {
        Hint hint;
        return chanceAt(x, &hint);
    }
};

// For each time of `mapped`, the index of the value of sorted within
// tolerance it is paired with, or -1: each value of sorted goes to at most
// one time, the nearest of those that have it nearest. NaN times pair with
// nothing.
std::vector<int> pairOneToOne(const std::vector<double> &sorted, const std::vector<double> &mapped, double tolerance);

// The starts of the input's cues [from, to) under one speed and delay.
std::vector<double> mappedStarts(const std::vector<CueSpan> &input, std::size_t from, std::size_t to, double speed,
                                 double delay);

// Which input cues start where a reference cue starts, one to one, under
// one speed and delay.
std::vector<bool> matchedUnder(const Reference &reference, const std::vector<CueSpan> &input, double speed,
                               double delay);

// What a mapping of the input's cues makes of them against the reference.
struct MatchStatistics
{
    int comparedCues = 0;    // those mapped into the span both files cover
    int matchedCues = 0;     // compared cues within kMatchSeconds of a reference start, one each
    double matchedShare = 0; // matchedCues / comparedCues
    double chanceShare = 0;  // the mean local chance of the compared cues
    double overlapShare = 0; // of the input's mapped cue time, the share inside reference cues
};

// What becomes of each input cue under a mapping: outside the span both
// files cover, or compared there and matched (within kMatchSeconds of a
// reference start, one cue to each start) or not. The one definition of a
// match: judge() counts these, and the picture draws them.
enum class CueFate {
    Matched,
    Unmatched,
    OutOfSpan,
};
std::vector<CueFate> cueFates(const Reference &reference, const std::vector<double> &mappedStarts,
                              const std::vector<double> &mappedEnds);

// The statistics of the input's cues mapped to mappedStarts and mappedEnds
// (one each, in input order); referenceSpans sorted by start.
MatchStatistics judge(const Reference &reference, const std::vector<CueSpan> &referenceSpans,
                      const std::vector<double> &mappedStarts, const std::vector<double> &mappedEnds);

// The luck of `matched` matches among the given cues whose mapped start
// lies within the reference, each at its local chance: log10 of the
// probability of as many by chance.
double luckOf(const Reference &reference, const std::vector<double> &mapped, const std::vector<std::size_t> &cues,
              int matched);

// The local chance of each mapped start, NaN where it lies outside the
// reference; and luckOf the cues [from, to) from them, for cues judged
// again and again.
std::vector<double> localChances(const Reference &reference, const std::vector<double> &mapped);
double luckOfChances(const std::vector<double> &chances, std::size_t from, std::size_t to, int matched);

// The luck of starts mapped onto a reference's within a tolerance of their
// own: as many of those mapped into its span (as judge() counts them) lying
// within `within` of one of its starts, one to one, each at its local
// chance at that tolerance.
double luckWithin(const std::vector<CueSpan> &reference, const std::vector<double> &mapped, double within);

// log10 of the probability that at least k of n cues match when each does
// with probability p.
double log10ChanceOfMatching(int n, int k, double p);

// Whether an alignment is clearly better than chance (see the README's
// match rule) and holds throughout; when not, *why says why. The luck the
// best match must reach is 10^luckExponent: kLuckExponent against
// subtitles, kSpeechLuckExponent against a film's speech; or
// 10^kSpeechLooseLuckExponent with its starts close to the onsets
// (closeLuck, set only against speech) and its cues over the speech.
bool isConvincing(const Alignment &alignment, int referenceCues, const char **why,
                  double luckExponent = kLuckExponent);
