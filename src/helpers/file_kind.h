#pragma once

#include <QString>

// Whether path, its links followed, is a character device or a FIFO
// (/dev/null, /dev/stdout on a pipe or a terminal, a named pipe): an output
// of that kind is written straight into, never replaced by a new file.
bool isWrittenInto(const QString &path);
