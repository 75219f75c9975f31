// What tgsync's search finds for subtitles that do not belong to a film, and
// for those that do, so that the match rule's bar can be set against the
// first and checked against the second:
//   null_pairs SEED DRAWS SHARD SHARDS REFERENCE... -- SUBTITLE...
// Each REFERENCE is a film (its speech is read) or a subtitle; a reference
// and a subtitle of the same name (less the extension) belong together. For
// every other pair, DRAWS inputs are made from the subtitle: windows of 18
// to 120 cues or the whole, their gaps shuffled half the time, at a speed of
// 1 or a frame-rate ratio. For a pair that belongs together, DRAWS inputs
// are the subtitle moved by a delay and a speed, or degraded (a third of the
// cues dropped, starts moved up to 120 ms), whole or a window of 18 to 30
// cues, and DRAWS / 4 more are the whole subtitle with an ad break (a delay
// 2 to 4 s later from a random cue of its middle half on). Pairs are dealt to SHARD of SHARDS, so that several processes share
// the work. One line for each search, tab-separated:
//   kind reference subtitle cues compared matched matchedShare chanceShare
//   log10Luck rivalStanding overlapShare convincing error parts within closeLuck
// where kind is 0 for a pair that does not belong, 1 for one that does, 2
// for one with an ad break; error is, for a pair that belongs, the median
// distance in ms of the cue starts as mapped (each by its part's delay)
// from where they belong (NaN otherwise), parts the number of parts the
// search found (1: one delay), within the share of the cue starts
// mapped within kPlacedSeconds of where they belong (NaN for a pair that
// does not belong), and closeLuck, against a film, the luck of the starts
// within kCloseSeconds of an onset once fitted to them (NaN against a
// subtitle).
#include "formats/cue_spans.h"
#include "formats/formats.h"
#include "input/loader.h"
#include "reference/film_module_entries.h"
#include "reference/reference.h"
#include "sync/alignment.h"
#include "sync/match_rule.h"
#include "sync/speech.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<CueSpan> subtitleSpans(const QString &name)
{
    DecodedText loaded;
    const SubtitleFormat *format = formatForPath(name);
    if (loadText(name, &loaded) != LoadStatus::Loaded || !format)
        std::exit(2);
    return finiteByStart(readCueSpans(*format, loaded.text, whiteSpaceFor(loaded.encoding)).spans);
}

std::vector<CueSpan> referenceSpans(const QString &name)
{
    if (!isFilmPath(name))
        return subtitleSpans(name);
    ReferenceCues cues;
    if (!readFilmReference(name, -1, false, &cues))
        std::exit(2);
    return finiteByStart(cues.spans);
}

QString stem(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

// A window of n cues (all when n is 0) from a random place, moved to begin
// near 0.
std::vector<CueSpan> window(const std::vector<CueSpan> &spans, std::size_t n, QRandomGenerator &random)
{
    if (n == 0 || n >= spans.size())
        return spans;
    const std::size_t from = std::size_t(random.bounded(int(spans.size() - n + 1)));
    return {spans.begin() + std::ptrdiff_t(from), spans.begin() + std::ptrdiff_t(from + n)};
}

// The same cues and gaps in another order: the timing's texture kept, its
// places lost.
std::vector<CueSpan> shuffled(const std::vector<CueSpan> &spans, QRandomGenerator &random)
{
    std::vector<double> gaps, lengths;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        lengths.push_back(spans[i].end - spans[i].start);
        if (i + 1 < spans.size())
            gaps.push_back(spans[i + 1].start - spans[i].start);
    }
    for (std::size_t i = gaps.size(); i > 1; --i)
        std::swap(gaps[i - 1], gaps[std::size_t(random.bounded(int(i)))]);
    std::vector<CueSpan> out;
    double t = spans.front().start;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        CueSpan s = spans[i];
        s.start = t;
        s.end = t + lengths[i];
        out.push_back(s);
        if (i < gaps.size())
            t += gaps[i];
    }
    return out;
}

// t -> (t - delay) / speed: what tgsync must undo.
std::vector<CueSpan> moved(std::vector<CueSpan> spans, double speed, double delay)
{
    for (CueSpan &s : spans) {
        s.start = (s.start - delay) / speed;
        s.end = (s.end - delay) / speed;
    }
    return spans;
}

const double kRatios[] = {1, 25 / 23.976, 23.976 / 25};
// A start mapped this near where it belongs is put right before the onsets
// refine it (the fit over starts and ends leaves it some 150 ms off); an ad
// break's cues put with the wrong part lie 2 s off or more.
constexpr double kPlacedSeconds = 0.5;

void report(int kind, bool speech, const QString &reference, const QString &subtitle, const std::vector<CueSpan> &ref,
            const std::vector<CueSpan> &input, const std::vector<double> &truth)
{
    Alignment a = alignCues(ref, input, speech ? kSpeechBars : kSubtitleBars);
    // Against a film, the starts are fitted to its onsets before the match
    // rule judges them, as tgsync does.
    if (speech && !a.parts.empty())
        fitStartsToOnsets(ref, input, &a);
    const char *why = nullptr;
    const bool convincing = isConvincing(a, int(ref.size()), &why, speech ? kSpeechLuckExponent : kLuckExponent);
    const double luck = log10ChanceOfMatching(a.comparedCues, a.matchedCues, a.chanceShare);
    double error = std::nan("");
    double within = std::nan("");
    if (kind > 0 && !a.parts.empty()) {
        // Each cue by its own part's delay (the input is sorted, as the
        // alignment's cues are).
        std::vector<double> errors;
        std::size_t part = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            while (part + 1 < a.parts.size() && int(i) >= a.parts[part + 1].firstCue)
                ++part;
            errors.push_back(std::fabs(a.speed * input[i].start + a.parts[part].delaySeconds - truth[i]) * 1000);
        }
        std::sort(errors.begin(), errors.end());
        within = double(std::count_if(errors.begin(), errors.end(), [](double e) { return e <= 1000 * kPlacedSeconds; }))
                 / double(errors.size());
        error = errors[errors.size() / 2];
    }
    std::printf("%d\t%s\t%s\t%zu\t%d\t%d\t%.4f\t%.4f\t%.3f\t%.3f\t%.3f\t%d\t%.1f\t%zu\t%.3f\t%.3f\n", kind,
                qPrintable(stem(reference)), qPrintable(stem(subtitle)), input.size(), a.comparedCues, a.matchedCues,
                a.matchedShare, a.chanceShare, luck, a.rivalStanding, a.overlapShare, int(convincing), error,
                a.parts.size(), within, a.closeLuck);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    int split = 5;
    while (split < argc && std::strcmp(argv[split], "--") != 0)
        ++split;
    if (argc < 8 || split >= argc - 1) {
        std::fprintf(stderr, "usage: null_pairs SEED DRAWS SHARD SHARDS REFERENCE... -- SUBTITLE...\n");
        return 2;
    }
    const quint32 seed = quint32(std::atoi(argv[1]));
    const int draws = std::atoi(argv[2]);
    const int shard = std::atoi(argv[3]), shards = std::atoi(argv[4]);
    std::vector<QString> subtitles;
    std::vector<std::vector<CueSpan>> subtitleCues;
    for (int i = split + 1; i < argc; ++i) {
        subtitles.push_back(QString::fromLocal8Bit(argv[i]));
        subtitleCues.push_back(subtitleSpans(subtitles.back()));
    }
    int pair = 0;
    for (int r = 5; r < split; ++r) {
        const QString reference = QString::fromLocal8Bit(argv[r]);
        std::vector<CueSpan> ref;
        for (std::size_t s = 0; s < subtitles.size(); ++s) {
            if (pair++ % shards != shard)
                continue;
            if (ref.empty())
                ref = referenceSpans(reference);
            const bool belongs = stem(reference) == stem(subtitles[s]);
            QRandomGenerator random(seed + quint32(pair) * 7919U);
            for (int d = 0; d < draws; ++d) {
                const std::vector<CueSpan> &cues = subtitleCues[s];
                const double speed = kRatios[random.bounded(3)];
                const double delay = random.bounded(40.0) - 20;
                if (!belongs) {
                    static const std::size_t kSizes[] = {18, 25, 30, 48, 87, 120, 0};
                    std::vector<CueSpan> input = window(cues, kSizes[random.bounded(7)], random);
                    if (random.bounded(2) == 1)
                        input = shuffled(input, random);
                    report(0, isFilmPath(reference), reference, subtitles[s], ref, moved(input, speed, delay), {});
                    continue;
                }
                // Where the cues belong, and the input made from them.
                std::vector<CueSpan> right = window(cues, random.bounded(2) == 1 ? 18 + std::size_t(random.bounded(13)) : 0, random);
                if (random.bounded(2) == 1) {
                    std::vector<CueSpan> kept;
                    for (std::size_t i = 0; i < right.size(); ++i) {
                        if (random.bounded(3) == 0)
                            continue;
                        CueSpan c = right[i];
                        const double jitter = random.bounded(0.24) - 0.12;
                        c.start += jitter;
                        kept.push_back(c);
                    }
                    right = kept;
                }
                std::vector<double> truth;
                for (const CueSpan &c : right)
                    truth.push_back(c.start);
                report(1, isFilmPath(reference), reference, subtitles[s], ref, moved(right, speed, delay), truth);
            }
            // The ad breaks, drawn apart so that the draws above stay as they were.
            QRandomGenerator breaks(seed + quint32(pair) * 7919U + 1);
            for (int d = 0; belongs && d < draws / 4; ++d) {
                const std::vector<CueSpan> &cues = subtitleCues[s];
                const double speed = kRatios[breaks.bounded(3)];
                const double delay = breaks.bounded(40.0) - 20;
                const double step = 2 + breaks.bounded(2.0);
                const std::size_t from = cues.size() / 4 + std::size_t(breaks.bounded(int(cues.size() / 2) + 1));
                std::vector<CueSpan> input;
                std::vector<double> truth;
                for (std::size_t i = 0; i < cues.size(); ++i) {
                    const double d = delay + (i >= from ? step : 0);
                    input.push_back({(cues[i].start - d) / speed, (cues[i].end - d) / speed, cues[i].hasEnd});
                    truth.push_back(cues[i].start);
                }
                report(2, isFilmPath(reference), reference, subtitles[s], ref, input, truth);
            }
        }
    }
    return 0;
}
