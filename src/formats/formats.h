#pragma once

#include "retime_job/retime_job.h"

#include <QLatin1StringView>
#include <QStringView>

#include <vector>

// A cue as its rewriter finds it, its times as moved. end is NaN where the
// format gives the cue no end (it shows until something else does).
struct Cue
{
    double start;
    double end;
};

// What a rewriter hands back beside the rewritten text.
struct RewriteResult
{
    std::vector<Cue> cues;    // in the file's order; filled only when asked for
    double fileOffsetMs = 0;  // the file's own offset (a VobSub index's), added to the times below it
    qsizetype timesMoved = 0; // every time rewritten: cue times and marks inside cue text alike
    bool otherLineChanged = false; // a line changed beside the times (an index's offset line made a comment)
};

// One subtitle format: a row of the routing table.
struct SubtitleFormat
{
    QLatin1StringView extension; // lower case; matched against the path's ending, any letter case
    QLatin1StringView name;      // as the help and the tests show it
    // Rewrites job.text in place, moving every time through a RewritePass
    // (formats/rewrite_pass.h). Reads no file and writes none.
    RewriteResult (*rewrite)(RetimeJob &job, bool wantCues);
    // The extension of a second file that players open beside a file of
    // this format, and that its output needs beside it too (a VobSub
    // index's pictures); empty for none.
    QLatin1StringView companion = {};
};

// Every format, in the order the path's ending is tested against them.
const std::vector<SubtitleFormat> &subtitleFormats();

// The first format whose extension ends path (letter case ignored), or null.
const SubtitleFormat *formatForPath(QStringView path);

// The format with exactly this lower-case extension, or null.
const SubtitleFormat *formatWithExtension(QStringView extension);

// Chooses the format by the ending of job.inputPath, rewrites job.text with
// its rewriter and stores it with saveTextTo(); then says when no time was
// found, gives the output the input's companion file (linkCompanionFile())
// and reports "finished!". True when a format was found and the output was
// stored; false after the failing step's report.
bool retimeByFileType(RetimeJob &job);
