/*
 * Derives the output name from the input's, and compares paths by what they name on disk.
 * isSameFile compares device and inode. isSameName compares the exact last name and the identity
 * of the folder.
 */
#include "output/output_names.h"

#include "helpers/file_name.h"

#include <QDir>

QString adjustedPath(const QString &inputPath)
{
    // "film.srt" becomes "film_adjusted.srt" and "notes" becomes "notes_adjusted".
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
        // A missing input still leaves a mode that callers use to create the output.
        of.st_mode = 0666; // as a new file would get
        return false;
    }
    struct stat outputStatus = {};
    // lstat keeps a link at outputPath as itself, so a link to path is not the same file.
    return ::lstat(encodedName(outputPath).constData(), &outputStatus) == 0
            && of.st_dev == outputStatus.st_dev && of.st_ino == outputStatus.st_ino;
}

namespace {

// A path as its folder and its last name.
struct Entry
{
    QByteArray folder;
    QByteArray name;
};

Entry entryOf(const QString &path)
{
    const QByteArray bytes = encodedName(path);
    const qsizetype slash = bytes.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), bytes};
    // "/x" gives folder "/" and name "x"; "x" alone gives folder ".".
    return {slash == 0 ? QByteArray("/") : bytes.first(slash), bytes.sliced(slash + 1)};
}

} // namespace

bool isSameName(const QString &path, const QString &otherPath)
{
    const Entry a = entryOf(path);
    const Entry b = entryOf(otherPath);
    if (a.name != b.name)
        return false;
    struct stat folderA = {};
    struct stat folderB = {};
    // Only when both folders exist are their identities compared; otherwise cleaned text decides,
    // so "a/../b" matches "b".
    if (::stat(a.folder.constData(), &folderA) == 0 && ::stat(b.folder.constData(), &folderB) == 0)
        return folderA.st_dev == folderB.st_dev && folderA.st_ino == folderB.st_ino;
    return QDir::cleanPath(decodedName(a.folder)) == QDir::cleanPath(decodedName(b.folder));
}
