#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Frames of silence measured before the rest are copies of the last: well
// past a spectrum's window (4 frames) and the frames it is compared with,
// and a second for the noise reducer to settle on it.
inline constexpr std::size_t kSilenceMeasuredFrames = 100;

// Cuts samples fed in any amounts into frames of frameSamples, each made
// into a Frame by the function given; samples nullptr are count samples
// of silence, whose frames past the first kSilenceMeasuredFrames are the
// last frame's copies, not measured again.
template <typename Frame, std::size_t frameSamples>
class FrameCutter
{
public:
    FrameCutter() { m_pending.reserve(frameSamples); }

    // make(const std::int16_t *samples) is called with each whole frame's.
    template <typename Make>
    void feed(const std::int16_t *samples, std::size_t count, Make &&make)
    {
        if (!samples) {
            feedSilence(count, make);
            return;
        }
        while (count > 0) {
            const std::size_t take = std::min(count, frameSamples - m_pending.size());
            m_pending.insert(m_pending.end(), samples, samples + take);
            samples += take;
            count -= take;
            if (m_pending.size() < frameSamples)
                return;
            m_frames.push_back(make(m_pending.data()));
            m_pending.clear();
        }
    }

    // The frames so far, handed over; a last partial frame is left out.
    std::vector<Frame> takeFrames() { return std::move(m_frames); }

private:
    template <typename Make>
    void feedSilence(std::size_t count, Make &make)
    {
        static const std::int16_t zeros[frameSamples] = {};
        for (std::size_t frame = 0; frame < kSilenceMeasuredFrames && count > 0; ++frame) {
            const std::size_t take = std::min(count, frameSamples);
            feed(zeros, take, make);
            count -= take;
        }
        if (count == 0)
            return;
        const Frame alike = m_frames.back();
        m_frames.insert(m_frames.end(), count / frameSamples, alike);
        feed(zeros, count % frameSamples, make);
    }

    std::vector<std::int16_t> m_pending;
    std::vector<Frame> m_frames;
};
