/*
 * Cleans input paths, reads their extension and loads one input file. cleanPath trims the path and
 * drops a quote at either end. fileExtension lowercases what follows the last dot, and
 * hasSupportedExtension looks that up among the formats. cleanCheckAndLoad runs these in order,
 * then reads the file through TextLoader and refuses empty text. Every failure writes its line
 * with reportLine and returns false.
 */
#include "cli/input.h"

#include "cli/process.h"
#include "formats/formats.h"
#include "helpers/console.h"
#include "helpers/white_space.h"

#include <QFile>

void cleanPath(QString &path)
{
    path = trimmedView(path).toString();
    // Each quote is dropped on its own, so "\"a.srt" becomes a.srt even without a closing quote.
    if (path.startsWith(u'"'))
        path.remove(0, 1);
    if (path.endsWith(u'"'))
        path.chop(1);
}

QString fileExtension(QString path)
{
    if (path.isEmpty())
        return QString();
    cleanPath(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    // Without a dot, the whole cleaned path is taken as the extension. "Film.SRT" gives "srt".
    if (dot >= 0)
        path.remove(0, dot + 1);
    return path.toLower();
}

bool hasSupportedExtension(QString path)
{
    const QString extension = fileExtension(path);
    if (formatWithExtension(extension))
        return true;
    reportLine(QLatin1StringView("Unknown/Unsupported extension .") + extension
               + QLatin1StringView(" for '") + path + QLatin1StringView("' !"));
    return false;
}

bool inputFileExists(QString path)
{
    if (QFile::exists(path))
        return true;
    reportLine(QLatin1StringView("There's no file named '") + path + QLatin1StringView("' !"));
    return false;
}

bool cleanCheckAndLoad(QString &path, QLatin1StringView label, DecodedText *loaded)
{
    cleanPath(path);
    setPathForMemoryReport(path.toLocal8Bit());
    if (!hasSupportedExtension(path) || !inputFileExists(path))
        return false;
    reportLine(label + path);
    TextLoader loader(path);
    // The text is cleared first, so a file that cannot be opened leaves it empty.
    loaded->text.clear();
    // An open failure is reported but does not return here. It falls through to the empty-text
    // check below, which returns false.
    if (loader.open() == LoadStatus::CannotOpen) {
        reportLine(QLatin1StringView("Couldn't open '") + path
                   + QLatin1StringView("' in read only mode!"));
    } else {
        reportLine(QLatin1StringView("loading ") + path + QLatin1StringView(" into memory,.."));
        switch (loader.read(loaded)) {
        case LoadStatus::Loaded:
        // A CannotOpen from read() is left to the empty-text check, like a load.
        case LoadStatus::CannotOpen:
            break;
        case LoadStatus::ReadFailed:
            reportLine(QLatin1StringView("Couldn't read '") + path + QLatin1StringView("': ")
                       + loader.errorString());
            return false;
        case LoadStatus::NotUtf32:
            reportLine(QLatin1StringView("Couldn't read '") + path
                       + QLatin1StringView("' as UTF-32: the unit at byte ")
                       + QString::number(loader.badUnitAt()) + QLatin1StringView(" is no character"));
            return false;
        }
        reportLine(QLatin1StringView("-> finished loading ") + path
                   + QLatin1StringView(" into memory,.."));
    }
    if (loaded->text.isEmpty()) {
        reportLine("File is empty,.. nothing to do,..");
        return false;
    }
    return true;
}
