#pragma once

#include <QStringView>

// Writes one report line to the standard error stream, in the local 8-bit
// encoding, and flushes it.
void reportLine(QStringView line);
void reportLine(const char *asciiLine);
