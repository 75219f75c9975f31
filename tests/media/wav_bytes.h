#pragma once

// The test films' sound as a WAV file: 16-bit mono PCM, samples from -1 to 1
// clipped.

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

inline QByteArray wavBytes(const std::vector<double> &mix, int rate)
{
    QByteArray wav;
    const auto u32 = [&](quint32 v) { for (int k = 0; k < 4; ++k) wav += char((v >> (8 * k)) & 0xff); };
    const auto u16 = [&](quint16 v) { wav += char(v & 0xff); wav += char(v >> 8); };
    const quint32 bytes = quint32(mix.size() * 2);
    wav += "RIFF"; u32(36 + bytes); wav += "WAVEfmt "; u32(16); u16(1); u16(1); u32(quint32(rate)); u32(quint32(rate) * 2);
    u16(2); u16(16); wav += "data"; u32(bytes);
    for (const double s : mix)
        u16(quint16(std::int16_t(std::lround(std::clamp(s, -1.0, 32767.0 / 32768) * 32768))));
    return wav;
}
