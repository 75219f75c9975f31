#include "input/output_checks.h"

#include "helpers/console.h"
#include "helpers/file_kind.h"
#include "helpers/file_name.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool refuse(const QString &path, const QString &why)
{
    reportLine(QLatin1StringView("Won't write '") + path + QLatin1StringView("': ") + why);
    return false;
}

bool statusOf(const QString &path, struct stat *status)
{
    return ::stat(encodedName(path).constData(), status) == 0;
}

// Whether the file with this status is inputPath's companion file (its
// name, in any letter case, with the companion's extension in place of the
// input's), looked for among the files beside the input.
bool isCompanionOf(const struct stat &output, const QString &inputPath, const SubtitleFormat &format)
{
    const qsizetype dot = extensionDotOf(inputPath);
    if (format.companion.isEmpty() || dot < 0)
        return false;
    const qsizetype slash = inputPath.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? inputPath.first(slash + 1) : QStringLiteral("./");
    const QString wanted = inputPath.sliced(slash + 1, dot - slash) + format.companion;
    DIR *const entries = opendir(encodedName(folder).constData());
    if (!entries)
        return false;
    bool found = false;
    while (const dirent *entry = readdir(entries)) {
        struct stat status = {};
        const QString name = decodedName(entry->d_name);
        if (name.compare(wanted, Qt::CaseInsensitive) == 0 && statusOf(folder + name, &status)
            && status.st_dev == output.st_dev && status.st_ino == output.st_ino) {
            found = true;
            break;
        }
    }
    closedir(entries);
    return found;
}

} // namespace

bool checkOutputTarget(const QString &path)
{
    if (path.isEmpty())
        return refuse(path, QLatin1StringView("the name is empty"));
    if (path.endsWith(u'/'))
        return refuse(path, QLatin1StringView("a name ending in / is a folder's"));
    struct stat status = {};
    if (!statusOf(path, &status) || isWrittenInto(path))
        return true; // a new file (a folder missing or shut is said when writing), or one written into
    if (S_ISDIR(status.st_mode))
        return refuse(path, QLatin1StringView("it is a folder"));
    if (S_ISBLK(status.st_mode))
        return refuse(path, QLatin1StringView("it is a block device"));
    if (S_ISSOCK(status.st_mode))
        return refuse(path, QLatin1StringView("it is a socket"));
    return true;
}

bool checkPictureOutput(const QString &path)
{
    if (!checkOutputTarget(path))
        return false;
    if (isWrittenInto(path)
        || (extensionDotOf(path) >= 0 && extensionOf(path).compare(QLatin1StringView("svg"), Qt::CaseInsensitive) == 0))
        return true;
    return refuse(path, QLatin1StringView("the picture is SVG, whose files end in .svg"));
}

bool checkSubtitleOutput(const QString &outputPath, const QString &inputPath, const SubtitleFormat &format)
{
    if (outputPath == QLatin1StringView("-"))
        return true;
    if (!checkOutputTarget(outputPath))
        return false;
    if (isWrittenInto(outputPath))
        return true; // a device, a FIFO or standard output takes any bytes
    struct stat status = {};
    const bool exists = statusOf(outputPath, &status);
    if (exists && inputPath != QLatin1StringView("-") && isCompanionOf(status, inputPath, format))
        return refuse(outputPath, QLatin1StringView("it is the picture file of '") + inputPath
                              + QLatin1StringView("'"));
    // A dotless name is taken as it is: a dotless input's own output has one.
    if (extensionDotOf(outputPath) >= 0 && extensionOf(outputPath).compare(format.extension, Qt::CaseInsensitive) != 0)
        return refuse(outputPath, QLatin1StringView("the result is ") + format.name
                              + QLatin1StringView(", whose files end in .") + format.extension);
    return true;
}
