/*
 * Checks and loads a subtitle input of the command line. checkAndLoad() picks a format by the
 * path's extension and checks the name exists, while loadStandardInput() takes the --format one;
 * both then go through load(). load() opens with TextLoader, reads, refuses an empty text or one
 * the format's holds() rejects, and takeFormatOfText() settles the format the text tells and its
 * own frame rate. A frame-counting format without a rate waits, as awaitsFrameRate() tells, until
 * settleFrameRate() gives one from --fps or the film. Each failing step reports one line and
 * returns false or null.
 */
#include "input/input_checks.h"

#include "helpers/console.h"
#include "helpers/file_name.h"
#include "helpers/white_space.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

void cleanPath(QString &path)
{
    // Trims first, so quotes behind blanks are reached: `  "a b.srt"  ` becomes `a b.srt`. Only
    // one quote goes at each end, and a lone `"` becomes empty.
    path = trimmedView(path).toString();
    if (path.startsWith(u'"'))
        path.remove(0, 1);
    if (path.endsWith(u'"'))
        path.chop(1);
}

QString fileExtension(QStringView path)
{
    return extensionOf(path).toString().toLower();
}

const SubtitleFormat *supportedFormat(const QString &path)
{
    const SubtitleFormat *const format = formatForPath(path);
    // Reports but still returns the null, so callers must test the result.
    if (!format)
        reportLine(QLatin1StringView("Unknown/Unsupported extension .") + fileExtension(path)
                   + QLatin1StringView(" for '") + path + QLatin1StringView("' !"));
    return format;
}

bool inputFileExists(const QString &path)
{
    struct stat status = {};
    // stat() follows links, so a link to nothing fails with ENOENT and is reported as no file.
    if (::stat(encodedName(path).constData(), &status) == 0)
        return true;
    // Only a name that leads nowhere is no file; a link loop or a folder
    // that may not be searched is another reason, and says so.
    const int error = errno;
    // An empty path is reported as no file whatever errno holds.
    if (error == ENOENT || error == ENOTDIR || path.isEmpty())
        reportLine(QLatin1StringView("There's no file named '") + path + QLatin1StringView("' !"));
    else
        reportLine(QLatin1StringView("Couldn't open '") + path + QLatin1StringView("': ")
                   + QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

const SubtitleFormat *namedFormat(const QString &extension)
{
    if (const SubtitleFormat *const format = formatWithExtension(extension))
        return format;
    // Several formats can share an extension, so each is listed once, in table order.
    QStringList extensions;
    for (const SubtitleFormat &format : subtitleFormats()) {
        if (!extensions.contains(format.extension))
            extensions.append(format.extension);
    }
    QString names;
    // Commas between names, " and " before the last: three extensions a, b, c give "a, b and c".
    for (qsizetype i = 0; i < extensions.size(); ++i) {
        if (i > 0)
            names += i + 1 == extensions.size() ? QLatin1StringView(" and ") : QLatin1StringView(", ");
        names += extensions[i];
    }
    reportLine(QLatin1StringView("Unknown format '") + extension + QLatin1StringView("': the formats are ") + names);
    return nullptr;
}

namespace {

// A frame rate as the lines show it: 23.976 for 24000/1001.
QString shownRate(double framesPerSecond)
{
    return QString::number(framesPerSecond, 'g', 6);
}

// Takes the row of the input's format its text tells, where its extension
// names several, and says which; false after the refusal of a text that is
// none of them, or the pictures of a VobSub index.
bool takeFormatOfText(LoadedInput *input, bool standardInput)
{
    const QString &path = input->path;
    // Standard input has no name to take an extension from, so the extension of the format
    // --format chose is used.
    const QString extension = standardInput ? QString(input->format->extension) : fileExtension(path);
    const QString &text = input->loaded.text;
    // A companion picture file is refused before any format guess. The index path keeps the name
    // up to and including its dot: "dir/a.x" with an owner extension "y" gives 'dir/a.y'.
    if (const SubtitleFormat *const owner = companionOwner(extension, text)) {
        const QString index = standardInput
                ? QLatin1StringView("its .") + owner->extension
                : QLatin1StringView("'") + path.first(extensionDotOf(path) + 1) + owner->extension + u'\'';
        reportLine(QLatin1StringView("'") + path + QLatin1StringView("' holds the pictures of a ") + owner->name
                   + QLatin1StringView(": give ") + index + QLatin1StringView(" as the input, which holds their times"));
        return false;
    }
    const SubtitleFormat *const format = formatForText(extension, text, whiteSpaceFor(input->loaded.encoding));
    if (!format) {
        reportLine(QLatin1StringView("Unknown/Unsupported extension .") + extension.toLower()
                   + QLatin1StringView(" for '") + path + QLatin1StringView("' !"));
        return false;
    }
    input->format = format;
    // Zero when the format has no rate function or the text gives none; awaitsFrameRate() tells
    // these apart by ownFrameRate.
    input->framesPerSecond =
            format->ownFrameRate ? format->ownFrameRate(text, whiteSpaceFor(input->loaded.encoding)) : 0;
    if (input->framesPerSecond > 0)
        reportProgress(QLatin1StringView("Format: ") + format->name + QLatin1StringView(" at ")
                       + shownRate(input->framesPerSecond) + QLatin1StringView(" fps"));
    else if (!format->ownFrameRate && isToldByText(extension))
        reportProgress(QLatin1StringView("Format: ") + format->name);
    return true;
}

// Loads an opened file or stream, reporting the loader's steps.
bool load(TextLoader &loader, LoadStatus opened, const QString &path, QLatin1StringView label, LoadedInput *input,
          bool standardInput)
{
    DecodedText *const loaded = &input->loaded;
    reportProgress(label + path);
    // Cleared first, so a failure to open leaves no earlier text behind.
    loaded->text.clear();
    // A file that does not open (a folder, a fifo, no permission) is no
    // empty file: its one line says so.
    if (opened == LoadStatus::CannotOpen) {
        reportLine(QLatin1StringView("Couldn't open '") + path
                   + QLatin1StringView("' in read only mode!"));
        return false;
    }
    reportProgress(QLatin1StringView("loading ") + path + QLatin1StringView(" into memory,.."));
    // read() returns Loaded, ReadFailed or NotUtf32; CannotOpen is listed only so the switch
    // covers every status.
    switch (loader.read(loaded)) {
    case LoadStatus::Loaded:
    case LoadStatus::CannotOpen:
        break;
    case LoadStatus::ReadFailed:
        reportLine(QLatin1StringView("Couldn't read '") + path + QLatin1StringView("': ") + loader.errorString());
        return false;
    case LoadStatus::NotUtf32:
        reportLine(QLatin1StringView("Couldn't read '") + path + QLatin1StringView("' as UTF-32: the unit at byte ")
                   + QString::number(loader.badUnitAt()) + QLatin1StringView(" is no character"));
        return false;
    }
    reportProgress(QLatin1StringView("-> finished loading ") + path + QLatin1StringView(" into memory,.."));
    if (loaded->text.isEmpty()) {
        reportLine("File is empty,.. nothing to do,..");
        return false;
    }
    // An extension that other files take too is the format's only when
    // the text is.
    if (input->format->holds && !input->format->holds(loaded->text)) {
        reportLine(QLatin1StringView("'") + path + QLatin1StringView("' is no ") + input->format->name
                   + QLatin1StringView(" file: nothing else ending in .") + input->format->extension
                   + QLatin1StringView(" is read"));
        return false;
    }
    return takeFormatOfText(input, standardInput);
}

} // namespace

bool checkAndLoad(const QString &path, QLatin1StringView label, LoadedInput *input)
{
    input->path = path;
    // The extension is checked before existence, so a bad extension is reported even for a missing
    // file.
    input->format = supportedFormat(path);
    if (!input->format || !inputFileExists(path))
        return false;
    TextLoader loader(path);
    return load(loader, loader.open(), path, label, input, false);
}

bool loadStandardInput(const SubtitleFormat &format, QLatin1StringView label, LoadedInput *input)
{
    input->path = QStringLiteral("-");
    input->format = &format;
    // With an empty path, only openStandardInput() is used, never open().
    TextLoader loader{QString()};
    return load(loader, loader.openStandardInput(), input->path, label, input, true);
}

bool awaitsFrameRate(const LoadedInput &input)
{
    // !(x > 0) also takes a negative or NaN rate for one not yet known.
    return input.format && input.format->ownFrameRate && !(input.framesPerSecond > 0);
}

bool settleFrameRate(LoadedInput *input, double framesPerSecond, FrameRateFrom from)
{
    // An input with a known rate, or one that counts no frames, passes at once, so callers may
    // call this for every input.
    if (!awaitsFrameRate(*input))
        return true;
    const QLatin1StringView source = from == FrameRateFrom::Option ? QLatin1StringView("--fps")
                                                                   : QLatin1StringView("the film's video");
    // Zero, negative or NaN means no rate; the message mentions the film's video only when the
    // rate came from it.
    if (!(framesPerSecond > 0)) {
        reportLine(QLatin1StringView("'") + input->path + QLatin1StringView("' is ") + input->format->name
                   + (from == FrameRateFrom::Film
                              ? QLatin1StringView(", counted in frames, and gives no frame rate, nor has the film a "
                                                  "video stream: give it with --fps, such as --fps 23.976")
                              : QLatin1StringView(", counted in frames, and gives no frame rate: give it with --fps, "
                                                  "such as --fps 23.976")));
        return false;
    }
    input->framesPerSecond = framesPerSecond;
    reportProgress(QLatin1StringView("Format: ") + input->format->name + QLatin1StringView(" at ")
                   + shownRate(framesPerSecond) + QLatin1StringView(" fps, from ") + source);
    return true;
}
