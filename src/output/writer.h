#pragma once

#include "input/text_encoding.h"

#include <QString>

// Writes the text under outputPath, in its encoding (its mark, its trailing
// bytes) with CR LF line ends, by a temporary file that takes the name once
// every byte is stored; an earlier output stays until then, and so does the
// input when the output replaces it (its mode is kept). An outputPath that
// names inputPath itself is refused unless replacesInput; the standard
// stream name "-" is standard output. A character device or a FIFO
// (isWrittenInto()) is written straight into, never replaced. True once
// every byte is stored (the caller says "finished!"), false after the
// failure's report.
bool saveTextTo(const DecodedText &text, const QString &inputPath, const QString &outputPath,
                bool replacesInput = false);

// Writes bytes under path as saveTextTo() writes a text (by a temporary file
// and one rename, no earlier file lost on the way; into a device or a FIFO
// straight); false after "Failed to write PATH" and the system's reason.
bool saveBytesTo(const QByteArray &bytes, const QString &path);
