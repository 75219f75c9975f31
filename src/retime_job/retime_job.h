#pragma once

#include "helpers/text_encoding.h"
#include "helpers/white_space.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// The part a time plays in its cue, as the rewriters find it.
enum class TimeRole {
    CueStart, // when a cue appears
    CueEnd,   // when it goes
    Other,    // any other time (a karaoke mark inside a cue's text)
};

// The record of one run: what to retime, how, and where the result goes.
// Its operations work on the job itself; it is never copied.
struct RetimeJob
{
    RetimeJob(QString inputPath, QString text, double delayMs, double speed,
              TextEncoding encoding = TextEncoding::EightBit);
    Q_DISABLE_COPY_MOVE(RetimeJob)

    QString inputPath;
    QString text;
    double delayMs;
    double speed;
    TextEncoding encoding;
    // When set, told every time a rewriter moves, as moved, so that the
    // times of a file can be read by the rewriters themselves.
    std::function<void(double seconds, TimeRole role)> timeObserver;

    // Chooses the format by the ending of inputPath, rewrites text with its
    // rewriter and stores it with saveTextTo(). True when a format was found
    // and the output was stored. (formats/dispatch.cpp; the rewriters are
    // the rows of its routing table, one source each in formats/.)
    bool retimeByFileType();

    // The retime mapping: ((seconds * 1000) * speed + delayMs) / 1000.
    // (defined here, inline: it runs for every time of a file)
    double retimeSeconds(double seconds) const { return ((seconds * 1000) * speed + delayMs) / 1000; }

    // What a rewriter calls for every time it moves: maps it and tells the
    // observer. (defined here, inline, as retimeSeconds)
    double moveTime(double seconds, TimeRole role)
    {
        const double moved = retimeSeconds(seconds);
        if (timeObserver)
            timeObserver(moved, role);
        return moved;
    }

    // White space as the job's text has it: Unicode white space for UTF-16
    // and UTF-32 text, ASCII white space for 8-bit text.
    WhiteSpace whiteSpace() const
    {
        return isUnicodeEncoding(encoding) ? WhiteSpace::Unicode : WhiteSpace::Ascii;
    }

    // Writes text beside the input under the adjusted name; true once every
    // byte is stored under that name. (output/writer.cpp)
    bool saveTextTo();
};
