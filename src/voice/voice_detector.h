#pragma once

#include "voice/speech_frames.h"
#include "voice/webrtc_voice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Of a silence longer than this (a jump in a film's timestamps), only this
// much is heard and kept as frames, the rest counted: the frames measured
// of silence (kSilenceMeasuredFrames) and the background's window
// (kFloorSeconds) on either side fit in it, so the frames near it are
// judged as with all of it, and a jump of 10^7 s costs no more than this.
inline constexpr double kHeardSilenceSeconds = 4.0;

// Frames of silence left out of those a VoiceDetector gives: `count` more
// of them belong before frame `frame`.
struct SilentRun
{
    std::size_t frame = 0;
    std::size_t count = 0;
};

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
    // its frames are the same and are not measured again, and past
    // kHeardSilenceSeconds they are left out (leftOut()).
    void feed(const std::int16_t *samples, std::size_t count);
    // Waits until every sample fed is measured, and gives the frames; a last
    // partial frame is left out. What measuring threw is thrown here.
    const std::vector<VoiceFrame> &finish();
    // The silences left out of the frames, in order.
    const std::vector<SilentRun> &leftOut() const { return m_leftOut; }
    // The frames left out in all.
    std::size_t leftOutFrames() const;
    // Spans of frame times (frameSeconds a frame) put back at the film's
    // times, after the silences left out before them.
    void restoreTimes(std::vector<CueSpan> *spans, double frameSeconds) const;

private:
    struct Spectrum;
    std::unique_ptr<Spectrum> m_spectrum;
    WebRtcVoice m_voice;
    std::vector<VoiceFrame> m_frames;
    std::vector<SilentRun> m_leftOut;
    std::size_t m_fed = 0; // samples fed, those left out not counted
};
