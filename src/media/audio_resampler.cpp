#include "media/audio_resampler.h"

#include <algorithm>
#include <cmath>

namespace {

// A frame this far from where the samples so far end is placed by its time
// (a gap of silence), not after them: more than a resampler's jitter, less
// than a packet of any common codec.
constexpr double kGapSeconds = 0.02;

// Fewer channels than this are a mix of everything (mono, stereo), even
// with a centre.
constexpr int kLeastSurroundChannels = 3;

} // namespace

bool hasDialogueChannel(const AVChannelLayout &layout)
{
    return layout.nb_channels >= kLeastSurroundChannels
           && av_channel_layout_index_from_channel(&layout, AV_CHAN_FRONT_CENTER) >= 0;
}

bool AudioResampler::add(const AVFrame *frame, double seconds)
{
    if (!m_resampler || frame->format != m_format || frame->sample_rate != m_inputRate
        || av_channel_layout_compare(&frame->ch_layout, &m_layout) != 0) {
        if (!open(frame))
            return false;
    }
    const int room = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
    if (room < 0)
        return false;
    // The samples the resampler still holds come out first: they belong
    // before the frame (16 s of them from audio at 1 Hz).
    const double held = double(swr_get_delay(m_resampler.get(), m_rate)) / m_rate;
    m_buffer.resize(std::size_t(room));
    std::uint8_t *out = reinterpret_cast<std::uint8_t *>(m_buffer.data());
    const int made = swr_convert(m_resampler.get(), &out, room,
                                 const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
    if (made < 0)
        return false;
    place(seconds - held, std::size_t(made));
    return true;
}

bool AudioResampler::flush()
{
    if (!m_resampler)
        return true;
    const int room = swr_get_out_samples(m_resampler.get(), 0);
    if (room <= 0)
        return room == 0;
    m_buffer.resize(std::size_t(room));
    std::uint8_t *out = reinterpret_cast<std::uint8_t *>(m_buffer.data());
    const int made = swr_convert(m_resampler.get(), &out, room, nullptr, 0);
    if (made < 0)
        return false;
    place(NAN, std::size_t(made));
    return true;
}

bool AudioResampler::open(const AVFrame *frame)
{
    // What the last format's resampler holds comes before the new frames.
    if (!flush())
        return false;
    SwrContext *resampler = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // A layout that names no channels is taken as the usual one of as
    // many channels.
    AVChannelLayout input = {};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&input, &frame->ch_layout) < 0)
        return false;
    bool made = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, m_rate, &input,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr)
                >= 0;
    if (made && hasDialogueChannel(input)) {
        std::vector<double> matrix(std::size_t(input.nb_channels), 0.0);
        matrix[std::size_t(av_channel_layout_index_from_channel(&input, AV_CHAN_FRONT_CENTER))] = 1;
        made = swr_set_matrix(resampler, matrix.data(), input.nb_channels) >= 0;
    } else if (made && input.order != AV_CHANNEL_ORDER_NATIVE) {
        // Channels that are not named (more than FFmpeg's largest layout,
        // 24) cannot be mixed by their places: all of them, alike.
        const std::vector<double> matrix(std::size_t(input.nb_channels), 1.0 / input.nb_channels);
        made = swr_set_matrix(resampler, matrix.data(), input.nb_channels) >= 0;
    }
    made = made && swr_init(resampler) >= 0;
    av_channel_layout_uninit(&input);
    if (!made) {
        swr_free(&resampler);
        return false;
    }
    m_resampler.reset(resampler);
    m_format = frame->format;
    m_inputRate = frame->sample_rate;
    av_channel_layout_uninit(&m_layout);
    return av_channel_layout_copy(&m_layout, &frame->ch_layout) >= 0;
}

// Hands over count samples of the buffer, which start at the given time
// when that is known (not NaN) and far from where the last ones ended.
void AudioResampler::place(double seconds, std::size_t count)
{
    std::size_t skip = 0;
    if (std::isfinite(seconds)) {
        const long long at = std::llround(seconds * m_rate);
        if (at > m_handed + std::llround(kGapSeconds * m_rate)) {
            m_sink(nullptr, std::size_t(at - m_handed));
            m_handed = at;
        } else if (m_handed == 0 && at < 0) {
            skip = std::min(count, std::size_t(-at)); // before the film's start
        }
    }
    if (count > skip)
        m_sink(m_buffer.data() + skip, count - skip);
    m_handed += (long long)(count - skip);
}
