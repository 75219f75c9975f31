#include "voice/speech_frames.h"

#include <algorithm>
#include <cmath>

namespace {

// The median of a field of the frames from..to.
template<typename Field>
float medianOf(const std::vector<VoiceFrame> &frames, std::size_t from, std::size_t to, Field field,
               std::vector<float> *scratch, double share = 0.5)
{
    scratch->clear();
    for (std::size_t k = from; k < to; ++k)
        scratch->push_back(frames[k].*field);
    const auto at = std::ptrdiff_t(std::min(scratch->size() - 1, std::size_t(share * double(scratch->size()))));
    std::nth_element(scratch->begin(), scratch->begin() + at, scratch->end());
    return (*scratch)[std::size_t(at)];
}

// The level of the film's background around each block of kFloorBlock
// frames: the kFloorShare quantile of the levels over kFloorSeconds around it.
std::vector<float> backgroundLevels(const std::vector<VoiceFrame> &frames, double frameSeconds)
{
    const std::size_t radius = std::size_t(std::lround(kFloorSeconds / frameSeconds / 2));
    std::vector<float> floors;
    std::vector<float> scratch;
    for (std::size_t block = 0; block < frames.size(); block += kFloorBlock) {
        const std::size_t middle = std::min(frames.size() - 1, block + kFloorBlock / 2);
        const std::size_t from = middle > radius ? middle - radius : 0;
        floors.push_back(medianOf(frames, from, std::min(frames.size(), middle + radius + 1), &VoiceFrame::level,
                                  &scratch, kFloorShare));
    }
    return floors;
}

// Whether all the frames before a stretch hold voice too: a crowd's
// or a song's, out of which the line has yet to rise.
bool voicedBefore(const std::vector<VoiceFrame> &frames, std::size_t first, std::size_t count)
{
    const std::size_t from = first > count ? first - count : 0;
    std::size_t voiced = 0;
    for (std::size_t k = from; k < first; ++k)
        voiced += frames[k].voice ? 1 : 0;
    return first > from && voiced == first - from;
}

} // namespace

namespace {

// Where medianOf takes its quantile among count values.
std::size_t quantileAt(std::size_t count, double share)
{
    return std::min(count - 1, std::size_t(share * double(count)));
}

// How many frames of a window, as it slides on, fall within the gates of
// steadiness, flatness and periodicity.
struct GateCounts
{
    std::ptrdiff_t steady = 0;
    std::ptrdiff_t flat = 0;
    std::ptrdiff_t periodic = 0;

    // Counts the frame in (by 1) or out (by -1).
    void count(const VoiceFrame &frame, std::ptrdiff_t by)
    {
        steady += frame.steadiness <= kSteadiestSpeech ? by : 0;
        flat += frame.flatness <= kFlattestSpeech ? by : 0;
        periodic += frame.periodicity <= kMostPeriodicSpeech ? by : 0;
    }
};

} // namespace

// The gates compare quantiles over a window with a limit: the quantile at
// `at` of the sorted values is at most the limit exactly when more than
// `at` of them are, which counting tells without sorting (a sort a frame
// was most of what follows the decoding of a two-hour film).
std::vector<bool> speechFrames(const std::vector<VoiceFrame> &frames, double frameSeconds)
{
    const std::size_t radius = std::size_t(std::lround(kGateSeconds / frameSeconds / 2));
    std::vector<bool> speech(frames.size(), false);
    const std::vector<float> floors = backgroundLevels(frames, frameSeconds);
    GateCounts counts;
    std::size_t from = 0, to = 0; // the window counted
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (; to < std::min(frames.size(), i + radius + 1); ++to)
            counts.count(frames[to], 1);
        for (; from + radius < i; ++from)
            counts.count(frames[from], -1);
        if (!frames[i].voice)
            continue;
        const auto median = std::ptrdiff_t(quantileAt(to - from, 0.5));
        if (!(counts.steady > median && counts.flat > median && counts.periodic > median))
            continue;
        // The loud quantile's rise above the floor, which grows with the
        // level: it is high enough when at most that many levels fall short.
        const float floor = floors[i / kFloorBlock];
        std::size_t below = 0;
        for (std::size_t k = from; k < to; ++k)
            below += frames[k].level - floor >= kAboveBackgroundDb ? 0 : 1;
        speech[i] = below <= quantileAt(to - from, kLoudShare);
    }
    return speech;
}

namespace {

using Run = std::pair<std::size_t, std::size_t>; // frames [first, second)

// Runs of speech frames, with the pauses shorter than pause bridged.
std::vector<Run> speechRuns(const std::vector<bool> &frames, std::size_t pause)
{
    std::vector<Run> runs;
    std::size_t i = 0;
    while (i < frames.size()) {
        if (!frames[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < frames.size() && frames[end])
            ++end;
        if (!runs.empty() && i - runs.back().second < pause)
            runs.back().second = end;
        else
            runs.push_back({i, end});
        i = end;
    }
    return runs;
}

// The frame where a run's sound rises out of the background: back from its
// first frame while it is loud enough (not into the run before), or out of
// a crowd's voice forward to where it is; at most reach frames either way.
std::size_t onsetOf(const Run &run, std::size_t previousEnd, const std::vector<VoiceFrame> &voice, float rise,
                    std::size_t reach)
{
    std::size_t onset = run.first;
    if (voice[onset].level >= rise) {
        while (onset > previousEnd && run.first - onset < reach && voice[onset - 1].level >= rise)
            --onset;
    } else if (run.first - previousEnd >= reach && voicedBefore(voice, run.first, reach)) {
        while (onset + 1 < run.second && onset - run.first < reach && voice[onset].level < rise)
            ++onset;
    }
    return onset;
}

} // namespace

std::vector<CueSpan> speechSpans(const std::vector<bool> &frames, const std::vector<VoiceFrame> &voice,
                                 double frameSeconds)
{
    const std::size_t shortest = std::size_t(std::lround(kShortestSpeechSeconds / frameSeconds));
    const std::size_t reach = std::size_t(std::lround(kOnsetSearchSeconds / frameSeconds));
    const std::vector<Run> runs = speechRuns(frames, std::size_t(std::lround(kPauseSeconds / frameSeconds)));
    const std::vector<float> floors = voice.size() == frames.size() ? backgroundLevels(voice, frameSeconds)
                                                                    : std::vector<float>();
    std::vector<CueSpan> spans;
    std::size_t previousEnd = 0;
    for (const Run &run : runs) {
        if (run.second - run.first < shortest)
            continue;
        const std::size_t onset = floors.empty()
                                          ? run.first
                                          : onsetOf(run, previousEnd, voice, floors[run.first / kFloorBlock] + kOnsetRiseDb,
                                                    reach);
        // What rises out of the background too briefly is a click.
        if (run.second - onset < shortest)
            continue;
        spans.push_back({std::max(0.0, double(onset) * frameSeconds - kOnsetLagSeconds),
                         double(run.second) * frameSeconds, true});
        previousEnd = run.second;
    }
    return spans;
}

double speechShare(const std::vector<bool> &frames, std::size_t silentFrames)
{
    if (frames.empty())
        return 0;
    const std::size_t voiced = std::size_t(std::count(frames.begin(), frames.end(), true));
    return double(voiced) / double(frames.size() + silentFrames);
}
