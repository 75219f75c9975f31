// Surround sound gives its centre channel alone, where a film's dialogue is;
// stereo is mixed down whole.
#include "media/audio_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};

// A frame of planar float samples at 8 kHz, each channel holding a constant
// level (its index in levels).
std::unique_ptr<AVFrame, FrameFree> frameOf(const AVChannelLayout &layout, const std::vector<float> &levels)
{
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 8000;
    frame->nb_samples = 800;
    EXPECT_EQ(av_channel_layout_copy(&frame->ch_layout, &layout), 0);
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int c = 0; c < layout.nb_channels; ++c) {
        auto *samples = reinterpret_cast<float *>(frame->extended_data[c]);
        for (int i = 0; i < frame->nb_samples; ++i)
            samples[i] = levels[std::size_t(c)];
    }
    return frame;
}

// The level of the middle of what the resampler hands over, in full scale.
double middleLevel(const AVChannelLayout &layout, const std::vector<float> &levels)
{
    std::vector<std::int16_t> out;
    const AudioSink sink = [&](const std::int16_t *samples, std::size_t count) {
        if (samples)
            out.insert(out.end(), samples, samples + count);
    };
    AudioResampler resampler(8000, sink);
    const auto frame = frameOf(layout, levels);
    EXPECT_TRUE(resampler.add(frame.get(), 0));
    EXPECT_TRUE(resampler.flush());
    EXPECT_GT(out.size(), 400u);
    return out.empty() ? NAN : out[out.size() / 2] / 32768.0;
}

TEST(Resampler, SurroundGivesItsCentreAlone)
{
    const AVChannelLayout surround = AV_CHANNEL_LAYOUT_5POINT1;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    EXPECT_TRUE(hasDialogueChannel(surround));
    EXPECT_FALSE(hasDialogueChannel(stereo));
    // FL FR FC LFE BL BR: the score everywhere but the centre, the
    // dialogue in the centre.
    EXPECT_NEAR(middleLevel(surround, {0.4f, 0.4f, 0.0f, 0.4f, 0.4f, 0.4f}), 0.0, 1e-3);
    EXPECT_NEAR(middleLevel(surround, {0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f}), 0.25, 1e-3);
    // Stereo: both channels count.
    EXPECT_GT(middleLevel(stereo, {0.4f, 0.0f}), 0.1);
    EXPECT_GT(middleLevel(stereo, {0.0f, 0.4f}), 0.1);
}

} // namespace
