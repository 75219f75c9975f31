#pragma once

#include "media/speech_frames.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The rate and frame of the voice activity detector: 10 ms frames of 16-bit
// mono samples at 8 kHz, the rate WebRTC's detector works at whatever it is
// given (at 16 kHz its noise suppressor and filter cost twice as much, and
// the detector mixes the band above 4 kHz away).
inline constexpr int kVoiceRate = 8000;
inline constexpr int kVoiceFrameSamples = kVoiceRate / 100;
inline constexpr double kVoiceFrameSeconds = 0.01;

// Marks voice in 10 ms frames with WebRTC's voice activity detector (its
// VoiceDetection, after its high-pass filter and noise suppression, through
// the audio processing module of libwebrtc-audio-processing), and measures
// each frame's spectrum so that steady music and noise can be told from
// speech; fed samples in any amounts. The spectrum is measured on a thread
// of its own (on the caller's when the system gives none), since WebRTC's
// work alone takes a core while a mono film decodes.
class VoiceDetector
{
public:
    VoiceDetector();
    ~VoiceDetector();
    VoiceDetector(const VoiceDetector &) = delete;
    VoiceDetector &operator=(const VoiceDetector &) = delete;

    // False when the detector could not be set up.
    bool isReady() const;
    // Samples nullptr are count samples of silence: past its first second,
    // its frames are the same and are not measured again.
    void feed(const std::int16_t *samples, std::size_t count);
    // Waits until every sample fed is measured, and gives the frames; a last
    // partial frame is left out. What measuring threw is thrown here.
    const std::vector<VoiceFrame> &finish();

private:
    struct Spectrum;
    struct Voice;
    std::unique_ptr<Spectrum> m_spectrum;
    std::unique_ptr<Voice> m_voice;
    std::vector<VoiceFrame> m_frames;
};
