#pragma once

#include "media/speech_frames.h"
#include "media/webrtc_voice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Marks voice in 10 ms frames with WebRTC's voice activity detector
// (WebRtcVoice), and measures each frame's spectrum so that steady music
// and noise can be told from speech; fed samples in any amounts. The
// spectrum is measured on a thread of its own and WebRTC's detectors on
// theirs (on the caller's when the system gives none), so that the caller
// only decodes.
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
    std::unique_ptr<Spectrum> m_spectrum;
    WebRtcVoice m_voice;
    std::vector<VoiceFrame> m_frames;
};
