#pragma once

#include "input/loader.h"

#include <QLatin1StringView>
#include <QString>

// Removes white space at both ends, then one double quote at each end.
void cleanPath(QString &path);

// The lower-cased text after the last "." of the cleaned path (the whole
// cleaned path when it has no ".").
QString fileExtension(QString path);

// True for the extensions of the routing table; otherwise reports and
// returns false.
bool hasSupportedExtension(QString path);

// True when anything of that name exists; otherwise reports and returns false.
bool inputFileExists(QString path);

// The steps every command takes with a file of its command line: cleans
// the path, checks its extension and that it exists, reports "LABEL path"
// and loads the text, reporting the loader's steps. False, after the failing
// step's report, when a step fails or the text is empty ("File is empty,..
// nothing to do,..").
bool cleanCheckAndLoad(QString &path, QLatin1StringView label, DecodedText *loaded);
