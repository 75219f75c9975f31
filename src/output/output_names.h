#pragma once

#include <QString>

#include <sys/stat.h>

// The output path: "_adjusted" before the extension's dot (extensionDotOf()),
// or after the whole path when the file name has no "." (so it never names
// the input).
QString adjustedPath(const QString &inputPath);

// Whether outputPath names the file at path: the links of path are
// followed, the last one of outputPath is not (a link there is replaced,
// not written through). *pathStatus, when given, gets path's status (mode
// 0666 when it has none).
bool isSameFile(const QString &path, const QString &outputPath, struct stat *pathStatus = nullptr);

// Whether two output paths name one entry of a folder, so that writing
// both would leave only the last: the same file name, byte for byte, in the
// same folder (by its device and inode; by its cleaned path when it does
// not exist), whether or not a file of that name exists yet.
bool isSameName(const QString &path, const QString &otherPath);

// The name that stands for standard input or output on a command line.
inline bool isStandardStream(const QString &path)
{
    return path == QLatin1StringView("-");
}
