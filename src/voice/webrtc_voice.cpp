#include "voice/webrtc_voice.h"

#include "voice/frame_cutter.h"
#include "voice/noise_reducer.h"
#include "voice/sample_pipe.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <array>

namespace {

// The detector's second most selective setting: at its most selective it
// misses a third of natural voices' speech frames (62 % found of recorded
// readers', against 81 % here), and the gates after it tell music and
// noise from speech better than it does.
constexpr webrtc::VoiceDetection::Likelihood kLikelihood = webrtc::VoiceDetection::kLowLikelihood;
constexpr std::size_t kFrameSamples = kVoiceFrameSamples;
constexpr std::size_t kChunkSamples = kVoiceChunkFrames * kFrameSamples;
constexpr std::size_t kWarmUpSamples = kVoiceWarmUpFrames * kFrameSamples;
static_assert(kWarmUpSamples <= kChunkSamples, "a chunk's warm-up lies in the chunk before");

// A detector set up, or nullptr. WebRTC's own filter and noise suppressor
// are left off: the NoiseReducer before it does their work for under a
// third of the cost (they were a quarter of a mono film's whole reading).
std::unique_ptr<webrtc::AudioProcessing> makeProcessing()
{
    std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create());
    using AP = webrtc::AudioProcessing;
    if (!processing
        || processing->Initialize(kVoiceRate, kVoiceRate, kVoiceRate, AP::kMono, AP::kMono, AP::kMono) != AP::kNoError
        || processing->voice_detection()->Enable(true) != AP::kNoError
        || processing->voice_detection()->set_likelihood(kLikelihood) != AP::kNoError
        || processing->voice_detection()->set_frame_size_ms(10) != AP::kNoError)
        return nullptr;
    return processing;
}

} // namespace

// One chunk's detector, on its own thread.
struct WebRtcVoice::Chunk
{
    NoiseReducer reducer;
    std::array<std::int16_t, kFrameSamples> reduced{};
    std::unique_ptr<webrtc::AudioProcessing> processing;
    webrtc::AudioFrame audio;
    FrameCutter<std::uint8_t, kFrameSamples> frames;
    std::size_t warmUpFrames = 0;
    std::vector<std::uint8_t> flags; // once finished, the warm-up's left out
    // Last: its thread stops before the rest goes. Gone once finished.
    std::unique_ptr<SamplePipe> pipe;

    std::uint8_t judge(const std::int16_t *frame)
    {
        reducer.process(frame, reduced.data());
        audio.UpdateFrame(0, 0, reduced.data(), kFrameSamples, kVoiceRate, webrtc::AudioFrame::kNormalSpeech,
                          webrtc::AudioFrame::kVadUnknown, 1);
        return processing->ProcessStream(&audio) == webrtc::AudioProcessing::kNoError
               && processing->voice_detection()->stream_has_voice();
    }

    void finish()
    {
        if (!pipe)
            return;
        pipe->finish(); // throws again what judging threw
        pipe.reset();
        processing.reset();
        flags = frames.takeFrames();
        flags.erase(flags.begin(), flags.begin() + std::ptrdiff_t(std::min(warmUpFrames, flags.size())));
    }
};

WebRtcVoice::WebRtcVoice() : m_recent(kWarmUpSamples, 0)
{
    startChunk();
}

WebRtcVoice::~WebRtcVoice() = default;

// A chunk begins here, the recent samples its warm-up. Where no detector
// can be had for it, the last chunk goes on.
void WebRtcVoice::startChunk()
{
    auto chunk = std::make_unique<Chunk>();
    chunk->processing = makeProcessing();
    if (!chunk->processing || !chunk->reducer.isReady()) {
        m_chunkSamples = 0;
        return;
    }
    Chunk *const c = chunk.get();
    chunk->pipe = std::make_unique<SamplePipe>([c](const std::int16_t *samples, std::size_t count) {
        c->frames.feed(samples, count, [c](const std::int16_t *frame) { return c->judge(frame); });
    });
    if (!m_chunks.empty()) {
        chunk->pipe->push(m_recent.data() + m_recentAt, m_recent.size() - m_recentAt);
        chunk->pipe->push(m_recent.data(), m_recentAt);
        chunk->warmUpFrames = kVoiceWarmUpFrames;
    }
    // Two chunks are judged at once: the one before the last has had a
    // whole chunk's decoding to catch up.
    if (m_chunks.size() >= 2)
        m_chunks[m_chunks.size() - 2]->finish();
    m_chunks.push_back(std::move(chunk));
    m_chunkSamples = 0;
}

void WebRtcVoice::push(const std::int16_t *samples, std::size_t count)
{
    m_chunks.back()->pipe->push(samples, count);
    m_chunkSamples += count;
    // The ring keeps the last kWarmUpSamples, silence as zeros.
    const std::size_t skipped = count > m_recent.size() ? count - m_recent.size() : 0;
    const std::size_t kept = count - skipped;
    const auto write = [&](std::size_t at, std::size_t from, std::size_t n) {
        if (samples)
            std::copy_n(samples + skipped + from, n, m_recent.begin() + std::ptrdiff_t(at));
        else
            std::fill_n(m_recent.begin() + std::ptrdiff_t(at), n, std::int16_t(0));
    };
    const std::size_t first = std::min(kept, m_recent.size() - m_recentAt);
    write(m_recentAt, 0, first);
    write(0, first, kept - first);
    m_recentAt = (m_recentAt + kept) % m_recent.size();
}

void WebRtcVoice::feed(const std::int16_t *samples, std::size_t count)
{
    if (!isReady())
        return;
    // Silence goes whole to the chunk it begins in: past its first second
    // its frames are copies, not worth a detector's warm-up.
    if (!samples) {
        push(nullptr, count);
        m_samplesSinceSilence = 0;
        return;
    }
    while (count > 0) {
        // A chunk full to its last whole frame gives way to the next, once
        // there are samples to warm the next one's detector.
        if (m_chunkSamples >= kChunkSamples && m_chunkSamples % kFrameSamples == 0
            && m_samplesSinceSilence >= kWarmUpSamples)
            startChunk();
        const std::size_t room = m_chunkSamples < kChunkSamples
                                         ? kChunkSamples - m_chunkSamples
                                         : kFrameSamples - m_chunkSamples % kFrameSamples;
        const std::size_t take = std::min(count, room);
        push(samples, take);
        m_samplesSinceSilence += take;
        samples += take;
        count -= take;
    }
}

void WebRtcVoice::feedSilence(std::size_t heard, std::size_t leftOut)
{
    if (!isReady())
        return;
    feed(nullptr, heard);
    m_chunkSamples += leftOut;
}

std::vector<std::uint8_t> WebRtcVoice::finish()
{
    std::vector<std::uint8_t> flags;
    for (const std::unique_ptr<Chunk> &chunk : m_chunks) {
        chunk->finish();
        flags.insert(flags.end(), chunk->flags.begin(), chunk->flags.end());
        chunk->flags = {};
    }
    return flags;
}
