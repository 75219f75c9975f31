#pragma once

#include "input/text_encoding.h"

#include <QString>

// Writes the text under outputPath, in its encoding (its mark, its trailing
// bytes) with CR LF line ends, by a temporary file that takes the name once
// every byte is stored; an earlier output stays until then. Refuses an
// outputPath that names inputPath itself. True once the file is there
// (the caller says "finished!"), false after the failure's report.
bool saveTextTo(const DecodedText &text, const QString &inputPath, const QString &outputPath);
