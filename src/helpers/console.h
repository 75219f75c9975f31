#pragma once

#include <QString>
#include <QStringView>

// Writes one report line to the standard error stream, as shownBytes()
// gives it (names as their bytes, UTF-8 for the rest, a line break in a name
// as \n), and flushes it: an error, a warning, or a result the user asked
// for. The prefix set by setReportPrefix() comes first.
void reportLine(QStringView line);
void reportLine(const char *asciiLine);

// A line that tells how the run goes ("loading …", "finished!"): written as
// reportLine() writes it, unless the run is quiet.
void reportProgress(QStringView line);
void reportProgress(const char *asciiLine);

// Whether progress is reported; a quiet run reports only what reportLine()
// writes.
void setQuiet(bool quiet);
bool isQuiet();

// Whether long work (a film's decoding) reports its progress as a line
// every few seconds, for a log: set by tgsync's --progress, and shown even
// in a quiet run, since it was asked for by name.
void setProgressLines(bool lines);
bool progressLines();

// Put before every line, such as "en.srt: " while one of several files is
// worked on; empty for none.
void setReportPrefix(const QString &prefix);
