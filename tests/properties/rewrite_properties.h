#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class RewriteFormat { SubRip, SubStation, Index, TimedText };

// Properties every rewrite must keep, checked on an input made from raw
// bytes: the first byte picks a speed and a delay, the rest is the file.
//   - the number of lines is kept;
//   - a line the format gives no time to comes out identical;
//   - every time written reads back as the mapped time, to the format's
//     precision, and a time that could not be read stays as it stood;
//   - a second pass at speed 1 and delay 0 changes no line the first wrote.
// Returns a description of the first property broken, or an empty string.
std::string checkRewriteProperties(RewriteFormat format, const std::uint8_t *data, std::size_t size);

// Properties of reading and writing one time: a time read lies within the
// day, and writing it in every layout reads back to it; any double is
// written in the clock shape without overflowing the buffer.
std::string checkTimestampProperties(const std::uint8_t *data, std::size_t size);
