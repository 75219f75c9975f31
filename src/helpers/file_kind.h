#pragma once

#include <QString>

// Whether path, its links followed, is the file standard output is open on
// for writing (/dev/stdout, /dev/fd/1, or the file itself, after "> out"):
// an output there is written to the descriptor, at its place in the file,
// and never replaced by a new file.
bool isStandardOutputFile(const QString &path);

// Whether path, its links followed, is a character device or a FIFO
// (/dev/null, a named pipe), or standard output's file: an output of that
// kind is written straight into, never replaced by a new file.
bool isWrittenInto(const QString &path);
