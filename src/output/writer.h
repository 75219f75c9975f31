#pragma once

#include "retime_job/retime_job.h"

#include <QLatin1StringView>
#include <QString>

#include <sys/stat.h>

// Writes job.text beside the input under the adjusted name, in the input's
// encoding with CR LF line ends; true once every byte is stored under that
// name (the caller says "finished!"), false after the failure's report.
bool saveTextTo(const RetimeJob &job);

// The output path: "_adjusted" before the last "." of the input path, or
// after the whole path when it has no "." (so it never names the input).
QString adjustedPath(const QString &inputPath);

// Whether outputPath names the file at path: the links of path are
// followed, the last one of outputPath is not (a link there is replaced,
// not written through). *pathStatus, when given, gets path's status (mode
// 0666 when it has none).
bool isSameFile(const QString &path, const QString &outputPath, struct stat *pathStatus = nullptr);

// Gives the output of inputPath (a file ending in ".EXTENSION") the second
// file players open beside it, when the input has one: inputPath's
// ".COMPANION" file (in the extension's letter case, else in lower or upper
// case) becomes the adjusted name's, as a hard link, else as a symbolic
// link by its file name. A file already of that name is left alone. One
// line says what was done; nothing when there is no such file.
void linkCompanionFile(const QString &inputPath, QLatin1StringView extension, QLatin1StringView companion);
