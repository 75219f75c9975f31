#pragma once

#include "formats/formats.h"
#include "input/loader.h"

#include <QLatin1StringView>
#include <QString>

// Removes white space at both ends, then one double quote at each end: the
// one cleaning a path of the command line gets.
void cleanPath(QString &path);

// The lower-cased extension of a cleaned path (extensionOf()).
QString fileExtension(QStringView path);

// The format of a cleaned path by its extension; null after the line
// "Unknown/Unsupported extension .EXT for 'PATH' !".
const SubtitleFormat *supportedFormat(const QString &path);

// True when anything of that name exists; otherwise reports "There's no
// file named 'PATH' !" when nothing has that name, or the system's reason
// why it cannot be looked at (a loop of symbolic links, a folder that may
// not be searched), and returns false.
bool inputFileExists(const QString &path);

// A subtitle file of the command line, loaded.
struct LoadedInput
{
    QString path; // as cleaned
    const SubtitleFormat *format = nullptr;
    DecodedText loaded;
    // For a format whose times count frames: the rate they count at (the
    // file's own, or one given to settleFrameRate()); 0 while none is known.
    double framesPerSecond = 0;
};

// The steps every command takes with a subtitle file of its command line,
// its path cleaned: checks its extension and that it exists, reports "LABEL
// path" and loads the text, reporting the loader's steps, then takes the
// format the text tells where its extension names several (formatForText()),
// saying which ("Format: MicroDVD at 25 fps"). False, after the failing
// step's report, when a step fails, the text is empty ("File is empty,..
// nothing to do,.."), is none of its extension's formats (as an unknown
// extension) or is the picture file of a VobSub index.
bool checkAndLoad(const QString &path, QLatin1StringView label, LoadedInput *input);

// The same for standard input ("-"), read whole in the format named by
// --format (where that extension names several, its text tells).
bool loadStandardInput(const SubtitleFormat &format, QLatin1StringView label, LoadedInput *input);

// Where a frame rate given to settleFrameRate() comes from.
enum class FrameRateFrom { Option, Film };

// Gives a loaded input whose times count frames, and whose text gives no
// frame rate, the one given (--fps, or the film's video's, 0 for none),
// saying so ("Format: MicroDVD at 25 fps, from --fps"). True at once for
// any other input; false after the line naming --fps when there is no rate.
bool settleFrameRate(LoadedInput *input, double framesPerSecond, FrameRateFrom from);

// Whether a loaded input counts frames at a rate not known yet.
bool awaitsFrameRate(const LoadedInput &input);

// The format named by a --format value (an extension of the routing table,
// any letter case); null after "Unknown format 'X': the formats are srt,
// ass, …".
const SubtitleFormat *namedFormat(const QString &extension);
