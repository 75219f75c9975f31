#pragma once

#include <cstdint>
#include <memory>

// Takes the steady part of a film's sound (a score's held chords, hum,
// hiss, rain, traffic) out of 10 ms frames of 8 kHz samples before the
// voice detector hears them, bin by bin of a short-time spectrum: each
// bin's noise is a multiple of the least its smoothed power was over the
// last second and a half, and the bin is scaled by a Wiener gain from its
// signal-to-noise ratio. Each frame out is the sound 6 ms before the frame
// in (the spectra overlap by that much). Its FFTW plans are made and
// destroyed with it, so reducers are made and destroyed on one thread (FFTW's
// planner is not safe on two at once); process() runs on any.
class NoiseReducer
{
public:
    NoiseReducer();
    ~NoiseReducer();
    NoiseReducer(const NoiseReducer &) = delete;
    NoiseReducer &operator=(const NoiseReducer &) = delete;

    // False when FFTW could not be set up.
    bool isReady() const;
    // in and out hold a frame each (kVoiceFrameSamples); out may be in.
    void process(const std::int16_t *in, std::int16_t *out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
