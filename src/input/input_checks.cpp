#include "input/input_checks.h"

#include "helpers/console.h"
#include "helpers/file_name.h"
#include "helpers/white_space.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

void cleanPath(QString &path)
{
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
    if (!format)
        reportLine(QLatin1StringView("Unknown/Unsupported extension .") + fileExtension(path)
                   + QLatin1StringView(" for '") + path + QLatin1StringView("' !"));
    return format;
}

bool inputFileExists(const QString &path)
{
    struct stat status = {};
    if (::stat(encodedName(path).constData(), &status) == 0)
        return true;
    // Only a name that leads nowhere is no file; a link loop or a folder
    // that may not be searched is another reason, and says so.
    const int error = errno;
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
    QString names;
    const std::vector<SubtitleFormat> &formats = subtitleFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0)
            names += i + 1 == formats.size() ? QLatin1StringView(" and ") : QLatin1StringView(", ");
        names += formats[i].extension;
    }
    reportLine(QLatin1StringView("Unknown format '") + extension + QLatin1StringView("': the formats are ") + names);
    return nullptr;
}

namespace {

// Loads an opened file or stream, reporting the loader's steps.
bool load(TextLoader &loader, LoadStatus opened, const QString &path, QLatin1StringView label, LoadedInput *input)
{
    DecodedText *const loaded = &input->loaded;
    reportProgress(label + path);
    loaded->text.clear();
    // A file that does not open (a folder, a fifo, no permission) is no
    // empty file: its one line says so.
    if (opened == LoadStatus::CannotOpen) {
        reportLine(QLatin1StringView("Couldn't open '") + path
                   + QLatin1StringView("' in read only mode!"));
        return false;
    }
    reportProgress(QLatin1StringView("loading ") + path + QLatin1StringView(" into memory,.."));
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
    return true;
}

} // namespace

bool checkAndLoad(const QString &path, QLatin1StringView label, LoadedInput *input)
{
    input->path = path;
    input->format = supportedFormat(path);
    if (!input->format || !inputFileExists(path))
        return false;
    TextLoader loader(path);
    return load(loader, loader.open(), path, label, input);
}

bool loadStandardInput(const SubtitleFormat &format, QLatin1StringView label, LoadedInput *input)
{
    input->path = QStringLiteral("-");
    input->format = &format;
    TextLoader loader{QString()};
    return load(loader, loader.openStandardInput(), input->path, label, input);
}
