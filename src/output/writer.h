#pragma once

#include "retime_job/retime_job.h"

#include <QString>

#include <sys/stat.h>

// Writes job.text beside the input under the adjusted name, in the input's
// encoding with CR LF line ends; true once every byte is stored under that
// name, false after the failure's report.
bool saveTextTo(const RetimeJob &job);

// The output path: "_adjusted" before the last "." of the input path, or
// after the whole path when it has no "." (so it never names the input).
QString adjustedPath(const QString &inputPath);

// Whether outputPath names the file at path: the links of path are
// followed, the last one of outputPath is not (a link there is replaced,
// not written through). *pathStatus, when given, gets path's status (mode
// 0666 when it has none).
bool isSameFile(const QString &path, const QString &outputPath, struct stat *pathStatus = nullptr);
