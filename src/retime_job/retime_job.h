#pragma once

#include "formats/formats.h"
#include "input/text_encoding.h"
#include "timing/time_mapping.h"

#include <QString>

// The record of one retime: a loaded input, its format, how its times move
// and where the result goes.
struct RetimeJob
{
    QString inputPath;
    QString outputPath;
    const SubtitleFormat *format = nullptr; // formatForPath(inputPath)
    DecodedText input;  // the whole input as loaded
    TimeMapping mapping;
    bool replacesInput = false; // the user named the input as the output: it is replaced in place
    bool timesKept = false;     // the text is written as it was loaded: tgsync found it already in sync
    double framesPerSecond = 0; // the rate a format of frames counts at (LoadedInput's)
};

// The whole retime of a job: rewrites its text by its format's rewriter,
// writes the result to its output path ("-" for standard output), gives the
// output the input's companion file (a VobSub index's pictures) and reports
// "finished!".
// Says when no time was found. True when the output was stored; false
// after the failing step's report.
bool runRetimeJob(RetimeJob job);
