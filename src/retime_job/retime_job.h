#pragma once

#include "input/text_encoding.h"

#include <QString>

#include <vector>

struct DelayChange
{
    double fromSeconds;
    double delayMs;
};

// The record of one run: what to retime and how. The steps that work on it
// stand with their own rooms: retimeByFileType() in formats/formats.h,
// saveTextTo() in output/writer.h.
struct RetimeJob
{
    QString inputPath;
    QString text;       // the whole input as loaded; the rewriter replaces it with the rewritten text
    double delayMs = 0; // added after the speed factor
    double speed = 1;
    TextEncoding encoding = TextEncoding::EightBit; // of the input, and so of the output
    // Written back after the text as they were: the bytes after the last
    // whole unit of a UTF-16 or UTF-32 input.
    QByteArray trailingBytes = QByteArray();
    // A delay in parts (as tgsync finds them): from each change's time of
    // the input on (as it reads, the file's own offset included), its delay
    // replaces delayMs. Sorted by time; empty for one delay throughout.
    std::vector<DelayChange> delayChanges = {};
};
