#pragma once

#include "formats/formats.h"

#include <QString>

// Whether path can take a file of the tool's (a subtitle, a picture): it
// has a name, does not end in "/", and is nothing but a regular file, a
// character device or a FIFO, or nothing yet. Checked before any file is
// read; false after the line "Won't write 'PATH': WHY".
bool checkOutputTarget(const QString &path);

// The same for tgsync's picture, which is SVG: a name that does not end in
// .svg (any letter case) is refused, as a dotless one is, unless the path is
// written into (a device, a FIFO, standard output's file) and so has no
// name a viewer goes by.
bool checkPictureOutput(const QString &path);

// The same for the output of a subtitle of the given format read from
// inputPath (a file, or "-"): besides, it is not the input's companion
// (a VobSub index's picture file, under any name or link), and a name with
// an extension has the format's own (any letter case), so that no film or
// picture is taken for a subtitle's output. "-" is standard output.
bool checkSubtitleOutput(const QString &outputPath, const QString &inputPath, const SubtitleFormat &format);
