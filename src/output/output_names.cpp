#include "output/output_names.h"

#include "helpers/file_name.h"


QString adjustedPath(const QString &inputPath)
{
    static const QLatin1StringView kMark("_adjusted");
    const qsizetype dot = extensionDotOf(inputPath);
    if (dot < 0)
        return inputPath + kMark;
    QString path = inputPath;
    path.insert(dot, kMark);
    return path;
}

bool isSameFile(const QString &path, const QString &outputPath, struct stat *pathStatus)
{
    struct stat status = {};
    struct stat &of = pathStatus ? *pathStatus : status;
    if (::stat(encodedName(path).constData(), &of) != 0) {
        of.st_mode = 0666; // as a new file would get
        return false;
    }
    struct stat outputStatus = {};
    return ::lstat(encodedName(outputPath).constData(), &outputStatus) == 0
            && of.st_dev == outputStatus.st_dev && of.st_ino == outputStatus.st_ino;
}
