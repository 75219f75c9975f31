#pragma once

#include "retime_job/retime_job.h"

#include <QByteArrayView>
#include <QString>

// Removes white space at both ends, then one double quote at each end.
void cleanPath(QString &path);

// The lower-cased text after the last "." of the cleaned path (the whole
// cleaned path when it has no ".").
QString fileExtension(QString path);

// True for srt, ass, idx and ttxt; otherwise reports and returns false.
bool hasSupportedExtension(QString path);

// True when anything of that name exists; otherwise reports and returns false.
bool inputFileExists(QString path);

// The file's whole text, as decodeInput() makes it, and its encoding; empty
// (after a report) when it cannot be opened as a regular file.
QString loadText(const QString &path, TextEncoding *encoding);

// How a file's bytes are read, from its first bytes and its size.
TextEncoding encodingOf(QByteArrayView head, qint64 size);

// The text of a file's bytes, every carriage return dropped, and how to write
// it back. After a UTF-16 byte-order mark (FF FE or FE FF) the bytes are
// UTF-16; otherwise each byte becomes the character of the same code, after
// setting aside a UTF-8 byte-order mark.
QString decodeInput(QByteArrayView bytes, TextEncoding *encoding);
