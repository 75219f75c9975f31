#pragma once

#include <QLatin1StringView>
#include <QString>

// Gives outputPath, the output of inputPath (a file ending in ".EXTENSION"),
// the second file players open beside it, when the input has one:
// inputPath's ".COMPANION" file (in the extension's letter case, else in
// lower or upper case) becomes the output's name with that file's
// extension, as a hard link, else as a symbolic link (by its file name in
// the same folder, else by its whole path). A file already of that name is
// left alone. One line says what was done; nothing when there is no such
// file.
void linkCompanionFile(const QString &inputPath, const QString &outputPath, QLatin1StringView extension,
                       QLatin1StringView companion);
