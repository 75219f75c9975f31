#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Where the extension of a path begins: the position of the last "." of
// its file name (what follows the last "/"), or -1 when the file name has
// none. A dot in a folder's name is no extension.
qsizetype extensionDotOf(QStringView path);

// The extension as typed: what follows that dot, or the whole file name
// when it has no dot (a file named "srt").
QStringView extensionOf(QStringView path);

// A file name is bytes, whatever the locale; these two carry it through a
// QString and back without loss. Valid UTF-8 is read as its characters and
// every other byte B as the unpaired surrogate U+DC00 + B (B is 80 to FF),
// as Python's "surrogateescape" does. No valid UTF-8 decodes to an unpaired
// surrogate, so no two names meet.
QString decodedName(QByteArrayView bytes);

// The bytes of a name for a system call: the ones decodedName() read. (A
// surrogate that no byte stands for, which no command line gives, is
// written as U+FFFD.)
QByteArray encodedName(QStringView name);

// A line as a message shows it: a name in it as its own bytes, but every
// control character (a line break in a name) as \n, \r or \xHH, so that one
// message is one line. Tabs stay.
QByteArray shownBytes(QStringView line);
