#include "input/input_checks.h"

#include "helpers/console.h"
#include "helpers/file_name.h"
#include "helpers/white_space.h"

#include <QFile>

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
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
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

bool checkAndLoad(const QString &path, QLatin1StringView label, LoadedInput *input)
{
    input->path = path;
    input->format = supportedFormat(path);
    if (!input->format || !inputFileExists(path))
        return false;
    DecodedText *const loaded = &input->loaded;
    reportLine(label + path);
    TextLoader loader(path);
    loaded->text.clear();
    // A file that does not open (a folder, a fifo, no permission) is no
    // empty file: its one line says so.
    if (loader.open() == LoadStatus::CannotOpen) {
        reportLine(QLatin1StringView("Couldn't open '") + path
                   + QLatin1StringView("' in read only mode!"));
        return false;
    }
    reportLine(QLatin1StringView("loading ") + path + QLatin1StringView(" into memory,.."));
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
    reportLine(QLatin1StringView("-> finished loading ") + path + QLatin1StringView(" into memory,.."));
    if (loaded->text.isEmpty()) {
        reportLine("File is empty,.. nothing to do,..");
        return false;
    }
    return true;
}
