/*
 * Judges each voiced frame as speech from the medians of its neighbours' steadiness and flatness,
 * then gathers speech frames into runs, bridges short pauses, drops runs too short, and gives
 * their times in seconds.
 */
#include "media/speech_frames.h"

#include <algorithm>
#include <cmath>

std::vector<bool> speechFrames(const std::vector<VoiceFrame> &frames, double frameSeconds)
{
    // With 0.01 s frames, 0.31 / 0.01 / 2 = 15.5 rounds to 16, so the medians span up to 33
    // frames.
    const std::size_t radius = std::size_t(std::lround(kGateSeconds / frameSeconds / 2));
    std::vector<bool> speech(frames.size(), false);
    std::vector<float> steadiness, flatness;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Frames without voice stay false whatever their spectrum.
        if (!frames[i].voice)
            continue;
        // Near either end the window is cut short rather than padded.
        const std::size_t from = i > radius ? i - radius : 0;
        const std::size_t to = std::min(frames.size(), i + radius + 1);
        steadiness.clear();
        flatness.clear();
        for (std::size_t k = from; k < to; ++k) {
            steadiness.push_back(frames[k].steadiness);
            flatness.push_back(frames[k].flatness);
        }
        // For an even count this takes the upper of the two middle values.
        const auto middle = std::ptrdiff_t(steadiness.size() / 2);
        std::nth_element(steadiness.begin(), steadiness.begin() + middle, steadiness.end());
        std::nth_element(flatness.begin(), flatness.begin() + middle, flatness.end());
        speech[i] = steadiness[std::size_t(middle)] <= kSteadiestSpeech && flatness[std::size_t(middle)] <= kFlattestSpeech;
    }
    return speech;
}

std::vector<CueSpan> speechSpans(const std::vector<bool> &frames, double frameSeconds)
{
    // With 0.01 s frames, pauses under 25 frames are bridged and runs under 12 frames dropped.
    const std::size_t pause = std::size_t(std::lround(kPauseSeconds / frameSeconds));
    const std::size_t shortest = std::size_t(std::lround(kShortestSpeechSeconds / frameSeconds));
    // Runs of speech, with the short pauses inside them bridged.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t i = 0;
    while (i < frames.size()) {
        if (!frames[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < frames.size() && frames[end])
            ++end;
        // A run ending at frame 100 and one starting at 120 leave a gap of 20, under 25, so they
        // merge into one.
        if (!runs.empty() && i - runs.back().second < pause)
            runs.back().second = end;
        else
            runs.push_back({i, end});
        i = end;
    }
    std::vector<CueSpan> spans;
    for (const auto &run : runs) {
        // Length is tested after bridging, so pauses inside a run count toward it.
        if (run.second - run.first >= shortest)
            spans.push_back({std::max(0.0, double(run.first) * frameSeconds - kOnsetLagSeconds),
                             double(run.second) * frameSeconds, true});
    }
    return spans;
}

double speechShare(const std::vector<bool> &frames)
{
    // Empty input gives 0 rather than dividing by zero.
    if (frames.empty())
        return 0;
    const std::size_t voiced = std::size_t(std::count(frames.begin(), frames.end(), true));
    return double(voiced) / double(frames.size());
}
