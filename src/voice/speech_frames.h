#pragma once

#include "timing/cue_span.h"

#include <cstddef>
#include <vector>

// What the voice detector makes of one 10 ms frame of a film's audio.
struct VoiceFrame
{
    bool voice;       // WebRTC's voice activity detector finds voice in it
    float steadiness; // how alike its spectrum is to that of 40 ms before (-1 to 1)
    float flatness;   // its spectral flatness, 0 for a pure tone, 1 for white noise
    float level;      // its power from 125 Hz to 4 kHz, in dB
    float periodicity; // its autocorrelation at its pitch's period (0 to 1)
};

// Voice with a spectrum this steady, over kGateSeconds around a frame, is
// a held note or chord; this flat, noise; this periodic, a tone or a held
// note. (Measured on the generated films, medians over the gate: speech of
// espeak-ng 0.35 to 0.65, of natural voices and recordings 0.60 to 0.76,
// a score and tunes 0.82 to 0.98; speech 0.015 to 0.08 flat, bursts of noise
// 0.43 to 0.54; speech 0.63 to 0.83 periodic, tunes 0.93 to 1.)
inline constexpr float kSteadiestSpeech = 0.85f;
inline constexpr float kFlattestSpeech = 0.25f;
inline constexpr float kMostPeriodicSpeech = 0.88f;
inline constexpr double kGateSeconds = 0.31;

// Speech stands out of the film's background (a crowd, rain, a score): the
// louder frames around it (their kLoudShare quantile over kGateSeconds)
// are kAboveBackgroundDb above the quieter ones (the kFloorShare quantile)
// over kFloorSeconds, measured every kFloorBlock frames.
inline constexpr double kLoudShare = 0.75;
inline constexpr double kFloorShare = 0.1;
inline constexpr double kFloorSeconds = 3.0;
inline constexpr std::size_t kFloorBlock = 50;
inline constexpr float kAboveBackgroundDb = 6;

// What is left between an onset found and where speech begins: the mean
// of the onsets found against the true ones, within 60 ms of them, on the
// generated films of recorded readers, festival's and flite's voices and
// espeak-ng's, dry and in a hall, is -8 to -3 ms with 20 ms here and -4 to
// +2 ms with 15 ms (`bench/speech_recall.sh`; the median, in whole frames,
// cannot tell them apart).
inline constexpr double kOnsetLagSeconds = 0.015;

// The gates above mark speech a little after it begins; its onset is
// looked for this far before.
inline constexpr double kOnsetSearchSeconds = 0.3;
inline constexpr float kOnsetRiseDb = 6;

// Gaps in speech shorter than this are pauses within a line, not a new one.
inline constexpr double kPauseSeconds = 0.25;
// Speech shorter than this is a click, a knock or a breath.
inline constexpr double kShortestSpeechSeconds = 0.12;

// Which frames of frameSeconds each hold speech: voice, in a spectrum
// neither as steady as music's nor as flat as noise's around it.
std::vector<bool> speechFrames(const std::vector<VoiceFrame> &frames, double frameSeconds);

// The stretches of speech of a film as cue spans, from its speech frames of
// frameSeconds each and what the detector measured of them: each starts
// where its sound rises kOnsetRiseDb out of the background, at most
// kOnsetSearchSeconds before its first speech frame, less kOnsetLagSeconds,
// and ends where speech stops.
std::vector<CueSpan> speechSpans(const std::vector<bool> &speech, const std::vector<VoiceFrame> &frames,
                                 double frameSeconds);

// The share of the frames that hold speech, with silentFrames more of
// silence that were left out of them.
double speechShare(const std::vector<bool> &speech, std::size_t silentFrames = 0);
