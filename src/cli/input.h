#pragma once

#include "helpers/text_encoding.h"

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

enum class LoadStatus {
    Loaded,     // the text may still be empty
    CannotOpen, // not a regular file, or no permission: reported
    ReadFailed, // an error part way through: reported
};

// The file's whole text, as decodeInput() makes it, and its encoding.
QString loadText(const QString &path, TextEncoding *encoding, LoadStatus *status);

// The steps every command takes with a file of its command line: cleans
// the path, checks its extension and that it exists, reports "LABEL path"
// and loads the text. False, after the failing step's report, when a step
// fails or the text is empty ("File is empty,.. nothing to do,..").
bool cleanCheckAndLoad(QString &path, QLatin1StringView label, QString *text, TextEncoding *encoding);
