#pragma once

#include <QStringView>

// Where the extension of a path begins: the position of the last "." of
// its file name (what follows the last "/"), or -1 when the file name has
// none. A dot in a folder's name is no extension.
qsizetype extensionDotOf(QStringView path);

// The extension as typed: what follows that dot, or the whole file name
// when it has no dot (a file named "srt").
QStringView extensionOf(QStringView path);
