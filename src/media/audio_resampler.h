#pragma once

#include "media/audio_decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <vector>

// Whether a layout of surround sound has a front centre channel: a film's
// dialogue is mixed there, with little of its score or effects, and the
// resampler keeps that channel alone.
bool hasDialogueChannel(const AVChannelLayout &layout);

// Resamples decoded frames to mono 16-bit (the dialogue channel of
// surround sound, the mix of the others; of channels without names, up to
// FFmpeg's limit of 64, all alike) at the rate and hands them to the
// sink at their place on the film's time line: silence fills a gap before a
// frame that starts late, and samples before the film's start are left out.
class AudioResampler
{
public:
    AudioResampler(int rate, const AudioSink &sink) : m_rate(rate), m_sink(sink) {}
    ~AudioResampler() { av_channel_layout_uninit(&m_layout); }
    AudioResampler(const AudioResampler &) = delete;
    AudioResampler &operator=(const AudioResampler &) = delete;

    // Adds a frame that starts at the given second of the film, or NaN when
    // its time is unknown (it then follows the samples so far). False when
    // its samples cannot be converted.
    bool add(const AVFrame *frame, double seconds);
    // Hands over what the resampler still holds (its filter's delay), at
    // the end of the stream; false when it cannot.
    bool flush();
    // Samples handed over so far.
    long long samples() const { return m_handed; }

private:
    struct ResamplerFree
    {
        void operator()(SwrContext *s) const { swr_free(&s); }
    };

    bool open(const AVFrame *frame);
    void place(double seconds, std::size_t count);

    int m_rate;
    const AudioSink &m_sink;
    std::unique_ptr<SwrContext, ResamplerFree> m_resampler;
    int m_format = -1;
    int m_inputRate = 0;
    AVChannelLayout m_layout = {};
    std::vector<std::int16_t> m_buffer;
    long long m_handed = 0;
};
