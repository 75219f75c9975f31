#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The rate and frame of the voice activity detector: 10 ms frames of 16-bit
// mono samples at 8 kHz, the rate WebRTC's detector works at whatever it is
// given (at 16 kHz it mixes the band above 4 kHz away).
inline constexpr int kVoiceRate = 8000;
inline constexpr int kVoiceFrameSamples = kVoiceRate / 100;
inline constexpr double kVoiceFrameSeconds = 0.01;

// A long film is cut into chunks of this many frames (five minutes), each
// given to a detector of its own on a thread of its own: one detector alone
// takes nearly as long as decoding a mono film. A film of one chunk is read
// as by one detector.
inline constexpr std::size_t kVoiceChunkFrames = 30000;
// Each chunk's detector first hears this many frames before the chunk (ten
// seconds), so that its noise estimate has settled where the chunk begins;
// their flags are dropped. After silence, the chunk before goes on until
// there are that many samples to hear.
inline constexpr std::size_t kVoiceWarmUpFrames = 1000;

// WebRTC's voice activity detector (its VoiceDetection, through the audio
// processing module of libwebrtc-audio-processing), frame by frame over the
// chunks above, each frame heard once the film's steady noise is taken out
// of it (NoiseReducer); fed samples in any amounts. Where the chunks fall
// follows from the samples alone, so the flags are the same however many
// processors there are.
class WebRtcVoice
{
public:
    WebRtcVoice();
    ~WebRtcVoice();
    WebRtcVoice(const WebRtcVoice &) = delete;
    WebRtcVoice &operator=(const WebRtcVoice &) = delete;

    // False when the detector could not be set up.
    bool isReady() const { return !m_chunks.empty(); }
    // Samples nullptr are count samples of silence (see FrameCutter).
    void feed(const std::int16_t *samples, std::size_t count);
    // Silence of which heard samples are judged and leftOut more are not:
    // the chunks fall as they would with all of it heard.
    void feedSilence(std::size_t heard, std::size_t leftOut);
    // Waits until every sample fed is judged, and gives a flag a frame,
    // non-zero for voice; a last partial frame is left out. What judging
    // threw is thrown here.
    std::vector<std::uint8_t> finish();

private:
    struct Chunk;
    void startChunk();
    void push(const std::int16_t *samples, std::size_t count);

    std::vector<std::unique_ptr<Chunk>> m_chunks; // in the film's order
    std::vector<std::int16_t> m_recent;            // the last warm-up's samples, a ring
    std::size_t m_recentAt = 0;                    // the oldest of them
    std::size_t m_chunkSamples = 0;                // fed to the last chunk, its warm-up left out
    std::size_t m_samplesSinceSilence = 0;
};
