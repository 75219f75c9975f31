#pragma once

#include "helpers/white_space.h"
#include "timing/time_mapping.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <vector>

// A cue as its rewriter finds it, its times as moved. end is NaN where the
// format gives the cue no end (it shows until something else does).
struct Cue
{
    double start;
    double end;
};

// What a rewriter hands back: the rewritten text, and what it found in it.
struct RewriteResult
{
    QString text;
    std::vector<Cue> cues;    // in the file's order; filled only when asked for
    double fileOffsetMs = 0;  // the file's own offset (a VobSub index's), added to the times below it
    qsizetype timesMoved = 0; // every time rewritten: cue times and marks inside cue text alike
    bool otherLineChanged = false; // a line changed beside the times (an index's offset line made a comment)
};

// What a rewriter needs beside the text: how the times move, the white
// space the text has (see whiteSpaceFor()), and whether to report the cues.
struct RewriteOptions
{
    const TimeMapping &mapping;
    WhiteSpace blank = WhiteSpace::Unicode;
    bool wantCues = false;
    // The rate a format of frames counts at when its text gives none (--fps,
    // or the film's video); 0 for none. A text's own rate comes first.
    double framesPerSecond = 0;
};

// One subtitle format: a row of the routing table.
struct SubtitleFormat
{
    QLatin1StringView extension; // lower case, as the file name ends (any letter case)
    QLatin1StringView name;      // as the help and the tests show it
    // Rewrites the text, moving every time through a RewritePass
    // (formats/rewrite_pass.h). Reads no file and writes none; the text is
    // edited in its own buffer where the times keep their length.
    RewriteResult (*rewrite)(QString text, const RewriteOptions &options);
    // The extension of a second file that players open beside a file of
    // this format, and that its output needs beside it too (a VobSub
    // index's pictures); empty for none.
    QLatin1StringView companion = {};
    // Where the text tells the format (an extension several rows share):
    // the position of the text's first timed line of this format, -1 when
    // it has none; the row whose line comes first takes the text (see
    // formatForText()). Null for a row its extension alone decides.
    qsizetype (*firstTimedLine)(QStringView text, WhiteSpace blank) = nullptr;
    // For a format whose times count frames: the frame rate the text gives
    // itself, 0 when it gives none. Null for a format of clock times.
    double (*ownFrameRate)(QStringView text, WhiteSpace blank) = nullptr;
    // For an extension that other files take too (.xml): whether a text is
    // of this format; null when every file of the extension is.
    bool (*holds)(QStringView text) = nullptr;
};

// Every format: the routing table. Everything that lists the formats (the
// accepted extensions, the help, the tests) is derived from it.
const std::vector<SubtitleFormat> &subtitleFormats();

// The format of a path, by its extension (extensionOf(), letter case
// ignored), or null when it is none of the table's; where the extension's
// files are told by their text, its first row, until formatForText() has
// the text. These two are the one decision from a path to its format.
const SubtitleFormat *formatForPath(QStringView path);

// The format with this extension (letter case ignored), or null: its first
// row, when the text decides among several.
const SubtitleFormat *formatWithExtension(QStringView extension);

// The format of a text with this extension (letter case ignored): the
// extension's one row, or, where the text decides, the row whose first
// timed line comes first in the text's head; null when the extension is
// none of the table's or none of its rows finds a timed line.
const SubtitleFormat *formatForText(QStringView extension, QStringView text, WhiteSpace blank);

// Whether the extension is one whose files formatForText() tells by their text.
bool isToldByText(QStringView extension);

// The format whose companion a file of this extension and text is (a
// VobSub index, for the picture file beside it: an MPEG program stream,
// which begins with the bytes 00 00 01 BA), or null.
const SubtitleFormat *companionOwner(QStringView extension, QStringView text);
