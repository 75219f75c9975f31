#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// How the input's bytes became the job's text, so that the writer can turn
// the text back into the same bytes, byte-order mark included.
enum class TextEncoding {
    EightBit,             // one character per byte, same code
    EightBitWithUtf8Mark, // as EightBit, after a UTF-8 byte-order mark
    Utf16LittleEndian,    // after the mark FF FE
    Utf16BigEndian,       // after the mark FE FF
};

// The byte-order mark a file of that encoding starts with (empty for none).
inline QByteArrayView byteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::EightBit:
        break;
    case TextEncoding::EightBitWithUtf8Mark:
        return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LittleEndian:
        return "\xFF\xFE";
    case TextEncoding::Utf16BigEndian:
        return "\xFE\xFF";
    }
    return QByteArrayView();
}

// The record of one run: what to retime, how, and where the result goes.
// Its operations work on the job itself; it is never copied.
struct RetimeJob
{
    RetimeJob(QString inputPath, QString text, double delayMs, double speed,
              TextEncoding encoding = TextEncoding::EightBit);
    Q_DISABLE_COPY_MOVE(RetimeJob)

    QString inputPath;
    QString text;
    double delayMs;
    double speed;
    TextEncoding encoding;

    // Chooses the rewriter by the ending of inputPath and runs it. True when a
    // rewriter ran and its output was stored.
    bool retimeByFileType();

    // Each rewrites text and stores it with saveTextTo(); true when stored.
    bool retimeSrt();
    bool retimeAss();
    bool retimeIdx();
    bool retimeTtxt();

    // The text transforms of the rewriters, without any file access.
    void rewriteSrtText();
    void rewriteAssText();
    void rewriteIdxText(); // may raise delayMs by the file's own offset line
    void rewriteTtxtText();

    // The retime mapping: ((seconds * 1000) * speed + delayMs) / 1000.
    double retimeSeconds(double seconds) const;

    // Writes text beside the input under the adjusted name; true once every
    // byte is stored under that name.
    bool saveTextTo();
};
