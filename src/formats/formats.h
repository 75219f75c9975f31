#pragma once

#include "retime_job/retime_job.h"

#include <QLatin1StringView>
#include <QStringView>

#include <vector>

// One subtitle format: a row of the routing table.
struct SubtitleFormat
{
    QLatin1StringView extension; // lower case; matched against the path's ending, any letter case
    QLatin1StringView name;      // as the help and the tests show it
    // Rewrites job.text in place; every time it moves goes through
    // job.moveTime(). Reads no file and writes none.
    void (*rewrite)(RetimeJob &job);
};

// Every format, in the order the path's ending is tested against them.
const std::vector<SubtitleFormat> &subtitleFormats();

// The first format whose extension ends path (letter case ignored), or null.
const SubtitleFormat *formatForPath(QStringView path);

// The format with exactly this lower-case extension, or null.
const SubtitleFormat *formatWithExtension(QStringView extension);
