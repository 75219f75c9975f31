#pragma once

#include "timing/cue_span.h"

#include <vector>

// What the voice detector makes of one 10 ms frame of a film's audio.
struct VoiceFrame
{
    bool voice;       // WebRTC's voice activity detector finds voice in it
    float steadiness; // how alike its spectrum is to that of 40 ms before (-1 to 1)
    float flatness;   // its spectral flatness, 0 for a pure tone, 1 for white noise
};

// Voice with a spectrum this steady, over kGateSeconds around a frame, is
// a held note or chord; this flat, noise. (Measured on the generated films:
// speech 0.35 to 0.65 and 0.015 to 0.06; music and a score 0.85 to 0.98 and
// near 0; bursts of noise 0.13 to 0.24 and 0.43 to 0.54.)
inline constexpr float kSteadiestSpeech = 0.75f;
inline constexpr float kFlattestSpeech = 0.25f;
inline constexpr double kGateSeconds = 0.31;

// The detector marks speech this long after it begins, as its energy rises
// and the noise suppressor's window fills (measured on the generated films:
// 24 to 36 ms late for AC-3, AAC in MP4 and Opus).
inline constexpr double kOnsetLagSeconds = 0.03;

// Gaps in speech shorter than this are pauses within a line, not a new one.
inline constexpr double kPauseSeconds = 0.25;
// Speech shorter than this is a click, a knock or a breath.
inline constexpr double kShortestSpeechSeconds = 0.12;

// Which frames of frameSeconds each hold speech: voice, in a spectrum
// neither as steady as music's nor as flat as noise's around it.
std::vector<bool> speechFrames(const std::vector<VoiceFrame> &frames, double frameSeconds);

// The stretches of speech of a film as cue spans, from its speech frames of
// frameSeconds each: each starts where speech begins (its onset, kOnsetLagSeconds
// before the first frame marked) and ends where it stops.
std::vector<CueSpan> speechSpans(const std::vector<bool> &speech, double frameSeconds);

// The share of the frames that hold speech.
double speechShare(const std::vector<bool> &speech);
