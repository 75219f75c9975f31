#include "output/writer.h"

#include "retime_job/console.h"

#include <QFile>
#include <QObject>
#include <QSaveFile>

namespace {

// The text is written out in pieces of this size, so that the whole output
// is never held as bytes beside the text.
constexpr qsizetype kChunkCharacters = 1 << 16;

// Writes every byte or reports false. The file must be unbuffered: a
// buffered QFileDevice can lose the error of a short write (a full disk, a
// file-size limit) and commit a truncated file.
bool writeText(QSaveFile &file, QStringView text, TextEncoding encoding)
{
    qint64 written = 0;
    QByteArray bytes;
    bytes.reserve(2 * (2 * kChunkCharacters + 4));
    switch (encoding) {
    case TextEncoding::EightBit:
        break;
    case TextEncoding::EightBitWithUtf8Mark:
        bytes.append("\xEF\xBB\xBF");
        break;
    case TextEncoding::Utf16LittleEndian:
        bytes.append("\xFF\xFE");
        break;
    case TextEncoding::Utf16BigEndian:
        bytes.append("\xFE\xFF");
        break;
    }
    for (qsizetype from = 0; from < text.size(); from += kChunkCharacters) {
        appendEncoded(bytes, text.sliced(from, qMin(kChunkCharacters, text.size() - from)),
                      encoding);
        if (file.write(bytes) != bytes.size())
            return false;
        written += bytes.size();
        bytes.clear();
    }
    return file.size() == written;
}

void reportFailure(const QString &outputPath)
{
    reportLine(QObject::tr("Failed to saveTextTo %1").arg(outputPath));
}

} // namespace

QString adjustedPath(const QString &inputPath)
{
    static const QLatin1StringView kMark("_adjusted");
    const qsizetype dot = inputPath.lastIndexOf(u'.');
    if (dot < 0)
        return inputPath + kMark;
    QString path = inputPath;
    path.insert(dot, kMark);
    return path;
}

void appendEncoded(QByteArray &out, QStringView text, TextEncoding encoding)
{
    const qsizetype start = out.size();
    const bool wide = encoding == TextEncoding::Utf16LittleEndian
            || encoding == TextEncoding::Utf16BigEndian;
    const qsizetype unit = wide ? 2 : 1;
    out.resize(start + 2 * unit * text.size());
    char *p = out.data() + start;
    const bool little = encoding == TextEncoding::Utf16LittleEndian;
    // Line by line: the line feed is found by Qt's fast search, and each
    // line is narrowed (or byte-swapped) in a loop the compiler vectorises.
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype lineEnd = text.indexOf(u'\n', from);
        if (lineEnd < 0)
            lineEnd = text.size();
        const char16_t *c = text.utf16() + from;
        const qsizetype length = lineEnd - from;
        if (!wide) {
            // Each character stands for the byte of the same code.
            char16_t high = 0;
            for (qsizetype i = 0; i < length; ++i) {
                p[i] = char(c[i]);
                high |= c[i] & 0xff00;
            }
            if (high) {
                for (qsizetype i = 0; i < length; ++i)
                    p[i] = c[i] < 0x100 ? char(c[i]) : '?';
            }
            p += length;
            if (lineEnd < text.size()) {
                *p++ = '\r';
                *p++ = '\n';
            }
        } else {
            for (qsizetype i = 0; i < length; ++i) {
                p[2 * i + (little ? 0 : 1)] = char(c[i] & 0xff);
                p[2 * i + (little ? 1 : 0)] = char(c[i] >> 8);
            }
            p += 2 * length;
            if (lineEnd < text.size()) {
                const char crlf[2][4] = {{'\0', '\r', '\0', '\n'}, {'\r', '\0', '\n', '\0'}};
                for (int i = 0; i < 4; ++i)
                    *p++ = crlf[little][i];
            }
        }
        from = lineEnd + 1;
    }
    out.resize(p - out.constData());
}

bool RetimeJob::saveTextTo()
{
    const QString outputPath = adjustedPath(inputPath);
    if (text.isEmpty()) {
        reportLine(QObject::tr("Failed: saveTextTo %1 called with empty text").arg(outputPath));
        return false;
    }
    // An earlier output goes first; a symbolic link there is removed, never
    // followed, so the file it points to is not written.
    QFile::remove(outputPath);
    reportLine(QLatin1StringView("writing file to ") + outputPath);

    // The output appears under its name only once every byte is written.
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reportFailure(outputPath);
        return false;
    }
    if (!writeText(file, text, encoding)) {
        file.cancelWriting();
        reportFailure(outputPath);
        return false;
    }
    if (!file.commit()) {
        reportFailure(outputPath);
        return false;
    }
    reportLine("finished!");
    return true;
}
