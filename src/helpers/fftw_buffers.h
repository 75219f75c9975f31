#pragma once

// What FFTW's transforms share: buffers allocated so that running out of
// memory throws, plans owned, and the memory FFTW itself needs checked
// before it is asked for it.

#include "helpers/memory.h"

#include <fftw3.h>

#include <cstddef>
#include <new>

namespace fftw {

// FFTW's planner and some of its transforms allocate, and abort when that
// fails; before planning, this much memory beyond the transform's own (in
// bytes, and per bin) must be free, so that a limit fails here instead, as
// an ordinary std::bad_alloc.
inline constexpr std::size_t kReserveBytes = std::size_t(8) << 20;
inline constexpr std::size_t kReservePerBin = 64;

// Throws std::bad_alloc unless `bytes` could be allocated now.
inline void requireFreeMemory(std::size_t bytes)
{
    void *volatile probe = ::operator new(bytes);
    ::operator delete(probe);
}

// Throws std::bad_alloc unless FFTW can plan and run transforms of
// `length` bins.
inline void requireRoomToPlan(std::size_t length)
{
    requireFreeMemory(kReserveBytes + kReservePerBin * length);
}

// Buffers of at least this many bytes are mapped on their own, in whole
// huge pages where the system has them (mapHugePages()): a long
// transform's buffers touched page by page cost a page fault per 4 KiB, and
// under virtualisation those cost more than the transforms themselves
// (about 10 µs each, measured).
inline constexpr std::size_t kMappedBytes = kHugePageBytes / 2;

// A buffer aligned for FFTW's vector code. Running out of memory throws
// std::bad_alloc.
template <typename T>
class AlignedBuffer
{
public:
    explicit AlignedBuffer(std::size_t count)
    {
        const std::size_t bytes = sizeof(T) * count;
        if (bytes < kMappedBytes)
            data_ = static_cast<T *>(::operator new(bytes, std::align_val_t(64)));
        else
            data_ = static_cast<T *>(mapHugePages(bytes, &mapped_));
    }
    ~AlignedBuffer()
    {
        if (mapped_ > 0)
            unmapPages(data_, mapped_);
        else
            ::operator delete(data_, std::align_val_t(64));
    }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    T *get() const { return data_; }
    T &operator[](std::size_t i) const { return data_[i]; }

private:
    std::size_t mapped_ = 0; // bytes mapped on their own, or 0
    T *data_ = nullptr;
};

// An FFTW plan, destroyed with its owner.
class Plan
{
public:
    explicit Plan(fftw_plan plan) : plan_(plan)
    {
        if (!plan_)
            throw std::bad_alloc();
    }
    ~Plan() { fftw_destroy_plan(plan_); }
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    void execute() const { fftw_execute(plan_); }

private:
    fftw_plan plan_;
};

// *out = a × (re + i im), written out: std::complex's product checks for
// infinities and NaNs at every step, which rasters never hold.
inline void multiply(const fftw_complex &a, double re, double im, fftw_complex &out)
{
    const double outRe = a[0] * re - a[1] * im;
    const double outIm = a[0] * im + a[1] * re;
    out[0] = outRe;
    out[1] = outIm;
}

} // namespace fftw
